#pragma once

// The background of a list row that a menu is about or that is in front: the theme's
// active-row overlay laid over the sidebar, stronger in a dark theme and its lightness
// change tripled in a light one, so that it shows on either.

#include <QColor>

namespace korvane::tool_panel {

QColor row_highlight_color();

}  // namespace korvane::tool_panel
