#pragma once

// The two terminal theme pickers of the appearance page: cards with a live preview,
// one radio group per appearance. A click stores the theme's id through the change
// path; the picker itself keeps nothing and is built again from the settings.

#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_values.h"
#include "settings/settings.h"
#include "settings/store.h"
#include "settings/terminal_themes.h"

namespace korvane::settings {

struct PreviewSegment {
  std::string_view text;
  std::optional<std::uint8_t> palette_index;  // none: the theme's foreground
};
using PreviewLine = std::array<PreviewSegment, 4>;  // unused slots have empty text
extern const std::array<PreviewLine, 3> THEME_PREVIEW_LINES;

// The base name, "-" and "light" or "dark".
std::string scheme_element_id(std::string_view base, bool dark);
// The font family previews draw with: the terminal font in force, else the interface's.
QString terminal_preview_font(const AppContext& context);

// The three preview lines in the theme's colours.
QWidget* render_theme_preview(const TerminalTheme& theme, const AppContext& context, QWidget* parent = nullptr);
QWidget* render_terminal_theme_item(const TerminalTheme& theme, const TerminalTheme& current,
                                    std::weak_ptr<SettingsStore> store, const AppContext& context,
                                    QWidget* parent = nullptr);
QWidget* render_terminal_theme_picker(bool dark, const TerminalThemeSettings& themes,
                                      std::weak_ptr<SettingsStore> store, const AppContext& context,
                                      QWidget* parent = nullptr);
// Both pickers in one row, light first.
QWidget* render_terminal_theme_pickers(const TerminalThemeSettings& themes, std::weak_ptr<SettingsStore> store,
                                       const AppContext& context, QWidget* parent = nullptr);

}  // namespace korvane::settings
