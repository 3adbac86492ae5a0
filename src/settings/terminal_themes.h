#pragma once

// The twenty built-in terminal colour themes, ten light and ten dark, in picker order.
// Records live in static storage and are handed out by reference.

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane::settings {

struct TerminalTheme {
  std::string_view id;
  std::string_view display_name;
  std::array<std::uint32_t, 16> ansi;  // 0x00RRGGBB
  std::uint32_t foreground;
  std::uint32_t background;
  std::uint32_t cursor;
  std::uint32_t selection;
  bool dark;
  bool operator==(const TerminalTheme&) const = default;
};

// Hue, saturation, lightness and alpha, each 0..1 (hue as a fraction of a turn).
struct Hsla {
  float h = 0, s = 0, l = 0, a = 1;
  bool operator==(const Hsla&) const = default;
};

extern const std::array<TerminalTheme, 20> TERMINAL_THEMES;
inline constexpr std::size_t kDefaultLightTheme = 0;  // "korvane-light"
inline constexpr std::size_t kDefaultDarkTheme = 10;  // "korvane-dark"

// Exact match on the id, or null.
const TerminalTheme* find_terminal_theme(std::string_view id);
// The theme of `id` when it belongs to the appearance, else the appearance's default.
const TerminalTheme& resolve_terminal_theme(std::string_view id, bool dark);
// Entry `index` of the 256-colour palette under the theme.
std::uint32_t terminal_palette_rgb(const TerminalTheme& theme, std::uint8_t index);
Hsla terminal_palette_color(const TerminalTheme& theme, std::uint8_t index);
Hsla rgb_to_hsla(std::uint32_t rgb);
Hsla rgba_to_hsla(float r, float g, float b, float a);
// Back to 0xRRGGBB: each channel clamped to 0..1 and rounded; alpha dropped.
std::uint32_t hsla_to_rgb(const Hsla& color);

}  // namespace korvane::settings
