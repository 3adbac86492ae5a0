#include "host/import/ssh_config_files.h"

#include <set>

#include "host/import/source.h"

namespace korvane::host {
namespace {}  // namespace

std::optional<std::vector<std::string>> DiskConfigFiles::list(const std::filesystem::path& folder) const {
  auto names = list_folder_names(folder);
  if (!names) return std::nullopt;
  return std::move(*names);
}

std::optional<std::string> DiskConfigFiles::read(const std::filesystem::path& file) const {
  auto bytes = read_file_limited(file);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::filesystem::path DiskConfigFiles::identity(const std::filesystem::path& file) const {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(file, ec);
  return ec ? file.lexically_normal() : canonical;
}

MapConfigFiles::MapConfigFiles(std::map<std::string, std::string> files) {
  for (auto& [path, text] : files) files_[std::filesystem::path(path).lexically_normal().string()] = std::move(text);
}

std::optional<std::vector<std::string>> MapConfigFiles::list(const std::filesystem::path& folder) const {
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

std::optional<std::string> MapConfigFiles::read(const std::filesystem::path& file) const {
  const auto it = files_.find(file.lexically_normal().string());
  if (it == files_.end()) return std::nullopt;
  // As on disk: a longer file is not read at all.
  if (it->second.size() > kMaxImportFileBytes) return std::nullopt;
  return it->second;
}

std::filesystem::path MapConfigFiles::identity(const std::filesystem::path& file) const {
  return file.lexically_normal();
}

}  // namespace korvane::host
