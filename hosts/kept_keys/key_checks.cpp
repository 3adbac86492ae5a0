#include "hosts/kept_keys/key_checks.h"

#include <set>
#include <system_error>

namespace korvane::hosts::kept_keys {
namespace {

namespace fs = std::filesystem;

constexpr auto kOthers = fs::perms::group_all | fs::perms::others_all;

std::optional<std::string> make_private(const fs::path& path, fs::perms wanted) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  if (ec) return ec.message();
  if ((st.permissions() & kOthers) == fs::perms::none) return std::nullopt;
  fs::permissions(path, wanted, fs::perm_options::replace, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace

std::optional<KeyCheckNotice> check_key_files(const HostData& data) {
  if (!data.keys_folder) return std::nullopt;
  std::error_code ec;
  if (fs::is_directory(*data.keys_folder, ec))
    if (auto failed = make_private(*data.keys_folder, fs::perms::owner_all))
      return KeyCheckNotice{data.keys_folder->string(), KeyIoError{*failed}};
  std::set<std::string> seen;
  for (const auto& c : data.credentials) {
    if (!key_path_in_folder(c, data.keys_folder) || !seen.insert(*c.key_path).second) continue;
    const fs::path path(*c.key_path);
    if (fs::is_symlink(path, ec) || !fs::is_regular_file(path, ec) || !keys::read_key_file(path))
      return KeyCheckNotice{*c.key_path, KeyUnreadable{}};
    if (auto failed = make_private(path, fs::perms::owner_read | fs::perms::owner_write))
      return KeyCheckNotice{*c.key_path, KeyIoError{*failed}};
  }
  return std::nullopt;
}

}  // namespace korvane::hosts::kept_keys

namespace korvane::hosts {

void scan_folder_entries(const HostData& data) {
  namespace fs = std::filesystem;
  if (!data.terminal_output_folder) return;
  std::set<std::string> kept;
  for (const auto& t : data.saved_terminals) kept.insert(std::to_string(t.id) + ".ansi");
  std::error_code ec;
  fs::directory_iterator it(*data.terminal_output_folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const auto& entry = *it;
    std::error_code kind_ec;
    const auto st = entry.symlink_status(kind_ec);
    if (kind_ec || fs::is_directory(st)) continue;
    if (kept.contains(entry.path().filename().string())) continue;
    fs::remove(entry.path(), kind_ec);  // a link goes, never what it points at
  }
}

}  // namespace korvane::hosts
