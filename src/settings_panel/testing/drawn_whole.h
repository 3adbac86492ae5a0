#pragma once

// What a settings page draws cut where its view is narrow (a tab in half a split centre):
// its page wider than the view, a text or a control running past the view's edges, a
// label or a row's texts given less room than their lines take, a theme card's name or
// preview line or a background preview's line shortened, a control narrower than it draws its content in, or the tab
// narrower than the least width it asks of the dock.

#include <string>
#include <vector>

class QScrollArea;
class QWidget;

namespace korvane::settings_panel {
class ThemeCard;
}

namespace korvane::settings_panel::testing {

// Every cut on the scrolled page, as laid out now; empty when all of it shows whole.
std::vector<std::string> cuts_on_page(const QScrollArea& page);
// The tab asks no more width of the dock than it has: a dock short of room cuts a tab that
// asks for more at its edges.
std::vector<std::string> cuts_of_tab(const QWidget& tab);
// Where a theme card's preview, as drawn now, runs a line past its room and cuts it at the
// box's edge; empty when every line shows whole.
std::string preview_cut(const ThemeCard& card);
// The same of a background picture's preview on the Appearance page.
std::string background_preview_cut(const QWidget& preview);

}  // namespace korvane::settings_panel::testing
