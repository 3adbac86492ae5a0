/*
 * Builds a local terminal's launch from the Shell setting and from a directory and kept output
 * that pass through unchanged.
 */
#include "workspace/services/local_shell_launch.h"

#include "base/unicode.h"

namespace korvane::workspace {

terminal::LocalShellLaunch local_shell_launch(const settings::AppSettings& settings,
                                              std::optional<std::string> directory,
                                              std::optional<std::string> kept_output) {
  terminal::LocalShellLaunch launch;
  if (settings.local_terminal.shell) {
    const std::string_view trimmed = base::trim_unicode_white(*settings.local_terminal.shell);
    // A setting of nothing but white space is treated like an absent one: launch.shell keeps its
    // initial value.
    if (!trimmed.empty()) launch.shell = std::string(trimmed);
  }
  launch.working_directory = std::move(directory);
  launch.kept_output = std::move(kept_output);
  return launch;
}

}  // namespace korvane::workspace
