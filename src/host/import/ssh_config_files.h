#pragma once

// The files an OpenSSH config reaches through Include: the disk in use (a map of path to
// text in tests and fuzzing, testing/). Paths are taken as given; only "/" separates their
// parts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::host {

class ConfigFiles {
 public:
  virtual ~ConfigFiles() = default;
  // The entry names of a folder (without "." and ".."), or none when it cannot be listed.
  virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) const = 0;
  // The first 16 MiB of a regular file, or none when it cannot be read.
  virtual std::optional<std::string> read(const std::filesystem::path& file) const = 0;
  // One name per file whatever the path's spelling, so that a file is known on its own chain.
  virtual std::filesystem::path identity(const std::filesystem::path& file) const = 0;
};

class DiskConfigFiles final : public ConfigFiles {
 public:
  std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) const override;
  std::optional<std::string> read(const std::filesystem::path& file) const override;
  std::filesystem::path identity(const std::filesystem::path& file) const override;
};

}  // namespace korvane::host
