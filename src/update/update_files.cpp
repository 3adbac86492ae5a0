/*
 * Implements the updater's file operations on plain POSIX calls, reporting each failure through
 * errno_error.
 */
#include "update/update_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/unique_fd.h"

namespace korvane::update {
// Call it directly after the failed call, as a later library call may overwrite errno.
std::error_code errno_error() {
  return {errno, std::generic_category()};
}

std::error_code UpdateFiles::write(int fd, std::span<const char> bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error();
    // Drops what was written: after 4096 of 10000 bytes the next round starts at byte 4096 with
    // 5904 left.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code UpdateFiles::sync(int fd) const {
  return ::fsync(fd) == 0 ? std::error_code() : errno_error();
}

std::error_code UpdateFiles::rename(const std::filesystem::path& from, const std::filesystem::path& to) const {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno_error();
  // A bare file name has no parent path, and opening an empty path would fail, so the current
  // folder stands in.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  // The rename has happened; a folder that cannot be flushed does not undo it.
  if (base::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
    ::fsync(dir.get());
  return {};
}

const UpdateFiles& system_update_files() {
  static const UpdateFiles files;
  return files;
}

}  // namespace korvane::update
