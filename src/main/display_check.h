#pragma once

#include <functional>
#include <optional>
#include <string>

namespace korvane::app_main {

// The line to print instead of starting the UI when the platform it would use has no
// display to connect to; none when there is one, or the platform needs none
// (QT_QPA_PLATFORM=offscreen, for one). `env` reads an environment variable.
std::optional<std::string> missing_display_message(const std::function<std::optional<std::string>(const char*)>& env);

// The same, for this process's environment.
std::optional<std::string> missing_display_message();

}  // namespace korvane::app_main
