/*
 * Control enters at current_updater_build, which passes the configured feed to updater_build_for;
 * that moves the feed's parts into one UpdaterBuild and fills the rest from the BuildPlace through
 * detect_installer and rollout_value. The rollout value lives in a file in the updates folder, so
 * a copy keeps its number from one start to the next. install_kind_name later reads a finished
 * build back.
 */
#include "update/updater_build.h"

#include <sodium.h>

#include <charconv>
#include <cmath>

#include "base/atomic_file.h"
#include "base/unicode.h"
#include "update/appimage_installer.h"
#include "build_info/build_info.h"
#include "update/portable_installer.h"

namespace korvane::update {
namespace fs = std::filesystem;
namespace {

std::optional<double> stored_rollout(const fs::path& file) {
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode_white(*text);
  double value = 0;
  const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // Trimmed text "0.25" passes; "0.25x" leaves characters unread and "1" is out of range, so both
  // count as no stored value. The range test is negated as a whole so that a NaN fails it too.
  if (ec != std::errc() || end != trimmed.data() + trimmed.size() || !(value >= 0 && value < 1)) return std::nullopt;
  return value;
}

// 52 random bits as the fraction of a number in [1, 2), less 1.
double draw_rollout() {
  static const bool ready = sodium_init() >= 0;
  std::uint64_t bits = 0;
  if (ready) randombytes_buf(&bits, sizeof bits);
  // With only the top bit set the shift leaves 2^51, and 2^51 * 2^-52 is 0.5. The largest result
  // is 1 - 2^-52, so 1 is never reached.
  return std::ldexp(static_cast<double>(bits >> 12), -52);
}

}  // namespace

double rollout_value(const fs::path& updates_dir) {
  const fs::path file = updates_dir / "rollout";
  if (auto stored = stored_rollout(file)) return *stored;
  const double value = draw_rollout();
  std::error_code ec;
  fs::create_directories(updates_dir, ec);
  if (!ec) {
    char text[64];
    // Without a precision, to_chars writes the shortest digits that parse back to the same double,
    // so later starts read exactly this value.
    const auto [end, failed] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (failed == std::errc())
      (void)base::write_file_atomically(file, std::string_view(text, end - text), ".tmp", 0644);
  }
  return value;
}

std::shared_ptr<const UpdateInstaller> detect_installer(const BuildPlace& place) {
  const InstallKind kind =
      decide_install_kind({place.appimage, is_appimage_file, folder_is_writable, place.portable_root});
  switch (kind.kind) {
    case InstallKind::Kind::AppImage: return std::make_shared<AppImageInstaller>(kind.path);
    case InstallKind::Kind::Portable: return std::make_shared<PortableInstaller>(kind.path);
    case InstallKind::Kind::Other: break;
  }
  return std::make_shared<UnsupportedInstaller>(kind.reason);
}

UpdaterBuild updater_build_for(const BuildPlace& place, std::optional<ConfiguredFeed> feed) {
  UpdaterBuild build;
  build.updates_dir = place.updates_dir;
  build.release_build = feed.has_value();
  if (feed) {
    build.trusted_keys = std::move(feed->keys);
    build.source = std::make_shared<const UpdateSource>(std::move(feed->source));
  }
  build.installer = detect_installer(place);
  build.version = parse_semver(build_info().version).value_or(SemVer{});
  build.rollout_value = rollout_value(place.updates_dir);
  build.platform_key = update_platform_key(place.portable_root.has_value());
  return build;
}

UpdaterBuild current_updater_build(const BuildPlace& place) {
  return updater_build_for(place, configured_feed());
}

std::string install_kind_name(const UpdaterBuild* build) {
  if (!build) return "other";
  // The key is compared first, so a build made with a portable root is named "portable" whatever
  // kind its installer reports.
  if (build->platform_key == update_platform_key(true)) return "portable";
  switch (build->installer->kind().kind) {
    case InstallKind::Kind::AppImage: return "setup";
    case InstallKind::Kind::Portable: return "portable";
    case InstallKind::Kind::Other: break;
  }
  return "other";
}

}  // namespace korvane::update
