#pragma once

// What shells and programs report through operating-system commands beside drawing: the
// current folder (OSC 7 file URLs, OSC 1337 CurrentDir=) and notifications (OSC 9,
// OSC 777 notify). The output path's own scanner hands each sequence here, split at ";".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::terminal {

struct ShellNotification {
  std::string body;  // never blank
  std::optional<std::string> title;
  bool operator==(const ShellNotification&) const = default;
};

struct DirectoryReport {
  std::string path;                 // absolute, no control characters
  std::optional<std::string> host;  // none: this machine ("localhost" or empty)
  bool operator==(const DirectoryReport&) const = default;
};

// The parameters of an OSC string: the pieces between its ";" separators.
std::vector<std::string_view> osc_parameters(std::string_view data);

// Appends at most one notification or replaces the directory report; a malformed
// sequence changes nothing.
void handle_shell_osc(const std::vector<std::string_view>& params, std::vector<ShellNotification>& notifications,
                      std::optional<DirectoryReport>& directory);

}  // namespace korvane::terminal
