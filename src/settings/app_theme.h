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
#include "settings/theme_kit.h"

namespace korvane::settings {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};

// The kit's colour texts: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa".
std::optional<Rgba> parse_kit_color(std::string_view text);
// "#rrggbbaa", channels rounded half away from zero and clamped.
std::string format_kit_color(const Rgba& c);
Rgba hsla_to_rgba(const Hsla& c);
Rgba theme_rgb(std::uint32_t rgb);
float contrast_ratio(const Rgba& a, const Rgba& b);

struct InterfacePalette {
  Rgba base_background;
  Rgba base_foreground;
  Rgba terminal_background;
  Rgba terminal_foreground;
};

struct GreyStop {
  int level;
  std::uint32_t color;
};
extern const std::array<GreyStop, 13> DARK_GREY_RAMP;

enum class ColorVerdict { Keep, Remove };

// One entry of "colors" under a theme that is neither built-in default.
ColorVerdict derive_interface_color(const InterfacePalette& palette, const TerminalTheme& theme, std::string_view key,
                                    ThemeConfig& value);
// One entry of "colors" for the built-in dark theme: greys moved onto the ramp.
void apply_grey_ramp(ThemeConfig& value);

// The configuration the kit gets for the followed theme `followed`.
ThemeConfig build_interface_theme(const TerminalTheme& followed);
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
