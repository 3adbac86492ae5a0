#pragma once

// The component kit's theme state, which the app theme writes and the Qt layer
// (qt_theme.h) shows: one configuration per mode, the active mode, fonts. A
// configuration is a JSON object: "name", "is_default", "mode", "colors" (key to
// colour text) and the kit's other keys.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace korvane::shared {

using ThemeConfig = nlohmann::ordered_json;

// The kit's built-in defaults; both always exist.
const ThemeConfig& kit_default_theme(bool dark);

struct ThemeKit {
  ThemeKit();

  bool dark_mode = false;
  ThemeConfig installed_light;
  ThemeConfig installed_dark;
  // The colours in use: the active configuration's, with the kit's own adjustments.
  ThemeConfig active_colors;
  float font_size = 14.0f;
  std::string font_family;
  std::string mono_font_family;
  // Called whenever the kit is told that its theme changed.
  std::function<void()> on_theme_changed;

  ThemeConfig& installed(bool dark) { return dark ? installed_dark : installed_light; }
  // Installs `config` for its mode.
  void install(bool dark, ThemeConfig config);
  // Makes `dark` the active mode and applies that mode's configuration.
  void switch_mode(bool dark);
  void theme_changed();
};

}  // namespace korvane::shared
