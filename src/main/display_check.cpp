/*
 * Decides from environment variables alone, without opening a connection, whether a window could
 * be shown, and words the message if not.
 */
#include "main/display_check.h"

#include <cstdlib>
#include <string_view>

namespace korvane::app_main {

std::optional<std::string> missing_display_message(const std::function<std::optional<std::string>(const char*)>& env) {
  // A variable that is set but empty counts as missing.
  auto is_set = [&](const char* name) {
    auto value = env(name);
    return value && !value->empty();
  };
  std::string platform = env("QT_QPA_PLATFORM").value_or("");
  platform = platform.substr(0, platform.find(':'));  // "xcb:display=..." carries options
  // With no platform named both are candidates and either display will do; a named one needs its
  // own, so xcb with only WAYLAND_DISPLAY set still gives the message.
  const bool x11 = platform.empty() || platform == "xcb";
  const bool wayland = platform.empty() || platform.starts_with("wayland");
  if (!x11 && !wayland) return std::nullopt;
  if ((x11 && is_set("DISPLAY")) || (wayland && is_set("WAYLAND_DISPLAY"))) return std::nullopt;
  const std::string_view missing = x11 && wayland ? "DISPLAY and WAYLAND_DISPLAY are not set"
                                   : x11          ? "DISPLAY is not set"
                                                  : "WAYLAND_DISPLAY is not set";
  return "korvane: no display to open a window on (" + std::string(missing) +
         "); start it under a virtual one with: xvfb-run -a korvane";
}

std::optional<std::string> missing_display_message() {
  return missing_display_message([](const char* name) -> std::optional<std::string> {
    // getenv gives null for an unset variable, which std::string cannot be built from.
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  });
}

}  // namespace korvane::app_main
