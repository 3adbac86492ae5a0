#pragma once

// The interface theme derived from the terminal theme in force: pure functions over
// the kit's JSON configurations, and apply_appearance, which installs the result.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_values.h"
#include "settings/settings.h"
#include "settings/terminal_themes.h"
#include "shared/kit_color.h"
#include "shared/theme_kit.h"

namespace korvane::settings {

shared::Rgba theme_rgb(std::uint32_t rgb);
float contrast_ratio(const shared::Rgba& a, const shared::Rgba& b);

struct InterfacePalette {
  shared::Rgba base_background;
  shared::Rgba base_foreground;
  shared::Rgba terminal_background;
  shared::Rgba terminal_foreground;
};

struct GreyStop {
  int level;
  std::uint32_t color;
};
extern const std::array<GreyStop, 13> DARK_GREY_RAMP;

enum class ColorVerdict { Keep, Remove };

// One entry of "colors" under a theme that is neither built-in default.
ColorVerdict derive_interface_color(const InterfacePalette& palette, const TerminalTheme& theme, std::string_view key,
                                    shared::ThemeConfig& value);
// One entry of "colors" for the built-in dark theme: greys moved onto the ramp.
void apply_grey_ramp(shared::ThemeConfig& value);

// The configuration the kit gets for the followed theme `followed`.
shared::ThemeConfig build_interface_theme(const TerminalTheme& followed);
// The name the configuration for `followed` carries.
std::string interface_theme_name(const TerminalTheme& followed);

// The appearance in force: dark or light.
bool appearance_is_dark(Appearance appearance, bool system_dark);

// Decides the appearance, installs the kit theme for it when needed, applies the
// interface font size and compact mode and publishes ActiveTerminalTheme. Returns the
// appearance in force (true: dark). `refresh` marks the window for redrawing.
bool apply_appearance(const AppSettings& settings, bool system_dark, AppContext& context,
                      const std::function<void()>& refresh);

}  // namespace korvane::settings
