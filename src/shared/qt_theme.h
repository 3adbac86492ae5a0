#pragma once

// The one place where the kit's theme meets Qt: the palette, one application style
// sheet and the interface font size.

#include <QColor>
#include <QString>
#include <functional>
#include <string_view>

#include "shared/theme_kit.h"

namespace korvane::shared {

// The colour of `key` in the kit's colours in use, or `fallback`.
QColor kit_color(const ThemeKit& kit, std::string_view key, const QColor& fallback = QColor());
// The kit's corner radius of its installed configuration in force ("radius", "radius.lg").
double kit_radius(const ThemeKit& kit, std::string_view key);
// One rem: the interface font size in pixels.
double kit_rem(const ThemeKit& kit);

QString kit_style_sheet(const ThemeKit& kit);
// Installs the palette, the style sheet and the font on the running QApplication.
void apply_kit_to_qt(const ThemeKit& kit);

// Further rules that ride on every application of the kit (the shared widgets add
// theirs): a hook gets the kit in force and returns rules appended to the style sheet.
// A hook added after the kit was applied runs at once, with that kit.
using KitStyleHook = std::function<QString(const ThemeKit&)>;
void add_kit_style_hook(KitStyleHook hook);

// Whether the desktop asks for a dark appearance (GTK_THEME ":dark", or a dark
// window colour in the style's own palette).
bool system_prefers_dark();

}  // namespace korvane::shared
