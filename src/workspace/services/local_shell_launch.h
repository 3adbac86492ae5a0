#pragma once

// How a local terminal's shell starts, from the settings.

#include <optional>
#include <string>

#include "settings/settings.h"
#include "terminal/local_pty.h"

namespace korvane::workspace {

// The shell of a local terminal: the Shell setting with white space trimmed (none when
// nothing is left) and the folder to start in.
terminal::LocalShellLaunch local_shell_launch(const settings::AppSettings& settings,
                                              std::optional<std::string> directory = std::nullopt,
                                              std::optional<std::string> kept_output = std::nullopt);

}  // namespace korvane::workspace
