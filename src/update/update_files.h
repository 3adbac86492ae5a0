#pragma once

// The file operations by which the updater fills and replaces files, behind one seam, so
// that a test can meet a full disk, an exhausted quota or a failing rename. The system's
// are the default.

#include <filesystem>
#include <span>
#include <system_error>

namespace korvane::update {

class UpdateFiles {
 public:
  virtual ~UpdateFiles() = default;
  // All of `bytes`, repeating short and interrupted writes.
  virtual std::error_code write(int fd, std::span<const char> bytes) const;
  virtual std::error_code sync(int fd) const;
  // Replaces a file at `to`; then flushes `to`'s folder so the new name survives a crash.
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
};

const UpdateFiles& system_update_files();

// errno as an error code.
std::error_code errno_error();

}  // namespace korvane::update
