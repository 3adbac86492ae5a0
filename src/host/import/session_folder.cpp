#include "host/import/session_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/unicode.h"
#include "host/import/import_text.h"

namespace korvane::host {
namespace {

struct Pending {
  std::filesystem::path folder;
  std::vector<std::string> levels;
};

// The extension after the last "." that is not the name's first character.
bool has_extension(std::string_view name, std::string_view extension) {
  const auto dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return false;
  return name.size() - dot - 1 == extension.size() && ascii_iequals(name.substr(dot + 1), extension);
}

std::string joined(const std::vector<std::string>& levels) {
  std::string out;
  for (const auto& level : levels) out += (out.empty() ? "" : "/") + level;
  return out;
}

}  // namespace

std::variant<std::vector<SessionFile>, ImportMissing, SessionFolderFailed> find_session_files(
    const std::filesystem::path& path, std::string_view extension, std::stop_token stop) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ImportMissing{};
    return SessionFolderFailed{std::strerror(errno)};
  }
  if (!S_ISDIR(st.st_mode)) return std::vector<SessionFile>{SessionFile{path, {}}};
  std::vector<SessionFile> files;
  std::vector<Pending> stack{Pending{path, {}}};
  while (!stack.empty() && !stop.stop_requested()) {
    Pending current = std::move(stack.back());
    stack.pop_back();
    auto names = list_folder_names(current.folder);
    if (!names) return SessionFolderFailed{current.folder.string() + ": " + std::strerror(names.error())};
    std::ranges::sort(*names);  // bytes: upper case before lower case
    std::vector<Pending> subfolders;
    for (const auto& name : *names) {
      struct stat entry {};
      if (::fstatat(AT_FDCWD, (current.folder / name).c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(entry.st_mode)) continue;
      if (S_ISDIR(entry.st_mode)) {
        if (current.levels.size() >= kMaxSessionLevels) continue;  // files stay within 16 levels
        auto levels = current.levels;
        levels.push_back(base::utf8_lossy(name));
        subfolders.push_back(Pending{current.folder / name, std::move(levels)});
        continue;
      }
      if (!has_extension(name, extension)) continue;
      files.push_back(SessionFile{current.folder / name, joined(current.levels)});
      if (files.size() >= kMaxSessionFiles) return files;
    }
    std::ranges::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));
  }
  return files;
}

}  // namespace korvane::host
