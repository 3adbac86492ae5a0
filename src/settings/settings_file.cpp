#include "settings/settings_file.h"

#include "base/atomic_file.h"

namespace korvane::settings {

std::expected<AppSettings, std::string> parse_settings(std::string_view bytes) {
  if (bytes == "{}") return AppSettings{};
  return std::unexpected(std::string("expected value at line 1 column 1"));
}

std::expected<std::string, std::string> serialize_settings(const AppSettings&) {
  return std::string("{}");
}

std::expected<void, std::string> save_settings(const std::filesystem::path& path,
                                               const AppSettings& settings) {
  if (auto made = base::create_private_dirs(path.parent_path()); !made) {
    return std::unexpected(made.error().message);
  }
  auto text = serialize_settings(settings);
  if (!text) return std::unexpected(text.error());
  if (auto written = base::write_file_atomically(path, *text, ".tmp", 0600); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

}  // namespace korvane::settings
