#pragma once

// Config files held in a map of path to text, for tests and fuzzing: files by their
// lexically normal path, folders implied by the files below them.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/import/source.h"
#include "host/import/ssh_config_files.h"

namespace korvane::host::testing {

class MapConfigFiles final : public ConfigFiles {
 public:
  explicit MapConfigFiles(std::map<std::string, std::string> files) {
    for (auto& [path, text] : files) files_[std::filesystem::path(path).lexically_normal().string()] = std::move(text);
  }

  std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) const override {
    std::string prefix = folder.lexically_normal().string();
    if (!prefix.ends_with('/')) prefix += '/';
    std::set<std::string> names;
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
      const std::string_view rest = std::string_view(it->first).substr(prefix.size());
      names.emplace(rest.substr(0, rest.find('/')));
    }
    if (names.empty()) return std::nullopt;
    return std::vector<std::string>(names.begin(), names.end());
  }

  std::optional<std::string> read(const std::filesystem::path& file) const override {
    const auto it = files_.find(file.lexically_normal().string());
    if (it == files_.end()) return std::nullopt;
    // As on disk: a longer file is not read at all.
    if (it->second.size() > kMaxImportFileBytes) return std::nullopt;
    return it->second;
  }

  std::filesystem::path identity(const std::filesystem::path& file) const override { return file.lexically_normal(); }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace korvane::host::testing
