/*
 * Serves Include from the real disk and reduces each listing or reading error to an empty
 * optional, which the parser skips.
 */
#include "host/import/ssh_config_files.h"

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
  // Resolves links and tolerates a missing tail. If that fails only the spelling is normalised, so
  // two links to one file then count as different.
  auto canonical = std::filesystem::weakly_canonical(file, ec);
  return ec ? file.lexically_normal() : canonical;
}

}  // namespace korvane::host
