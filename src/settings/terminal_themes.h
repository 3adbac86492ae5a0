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

extern const std::array<TerminalTheme, 20> TERMINAL_THEMES;
inline constexpr std::size_t kDefaultLightTheme = 0;  // "korvane-light"
inline constexpr std::size_t kDefaultDarkTheme = 10;  // "korvane-dark"

// Exact match on the id, or null.
const TerminalTheme* find_terminal_theme(std::string_view id);
// The theme of `id` when it belongs to the appearance, else the appearance's default.
const TerminalTheme& resolve_terminal_theme(std::string_view id, bool dark);
// Entry `index` of the 256-colour palette under the theme.
std::uint32_t terminal_palette_rgb(const TerminalTheme& theme, std::uint8_t index);

}  // namespace korvane::settings
