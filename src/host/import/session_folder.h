#pragma once

// The session files of a sessions folder (Xshell ".xsh", SecureCRT ".ini"), each with the
// group its subfolders make. Links are never followed, so a link cannot make the walk loop.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/import/source.h"

namespace korvane::host {

struct SessionFile {
  std::filesystem::path path;
  std::string group_path;  // the subfolders from the chosen folder down, joined with "/"
  bool operator==(const SessionFile&) const = default;
};

inline constexpr std::size_t kMaxSessionFiles = 20000;
inline constexpr std::size_t kMaxSessionLevels = 16;

struct SessionFolderFailed {
  std::string error;  // the folder that cannot be listed and the system's reason
};

// A folder's own files in name order (bytes), then each subfolder in name order with all
// below it, at most 16 levels deep and 20,000 files. A path that is no folder is the one
// session file. Missing: the path does not exist.
std::variant<std::vector<SessionFile>, ImportMissing, SessionFolderFailed> find_session_files(
    const std::filesystem::path& path, std::string_view extension, std::stop_token stop = {});

}  // namespace korvane::host
