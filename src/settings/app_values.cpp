/*
 * Decides when two background values count as equal, which stops a needless republish, and which
 * theme terminals use before one is active.
 */
#include "settings/app_values.h"

#include <filesystem>

namespace korvane::settings {

bool ActiveTerminalBackground::operator==(const ActiveTerminalBackground& o) const {
  // Without an image on either side, opacity is ignored.
  if (!image || !o.image) return !image && !o.image;
  // Paths compare component by component.
  return opacity == o.opacity && std::filesystem::path(*image) == std::filesystem::path(*o.image);
}

const TerminalTheme& terminal_theme_in_force(const AppContext& context) {
  if (const auto& active = context.active_terminal_theme.get()) return **active;
  return TERMINAL_THEMES[context.kit.dark_mode ? kDefaultDarkTheme : kDefaultLightTheme];
}

}  // namespace korvane::settings
