#pragma once

// How this copy of the program is installed, and the installer that can replace it. A
// copy updates itself when it runs as an AppImage (the AppImage file is replaced) or as a
// portable folder (its program files are swapped), and only when it can write there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "update/semver.h"
#include "update/update_error.h"

namespace korvane::update {

struct UnsupportedReason {
  enum class Kind : std::uint8_t { DevelopmentBuild, ReadOnly, NotInstalled };
  Kind kind = Kind::NotInstalled;
  std::filesystem::path folder;  // ReadOnly
};

struct InstallKind {
  enum class Kind : std::uint8_t { AppImage, Portable, Other };
  Kind kind = Kind::Other;
  std::filesystem::path path;  // the AppImage file, or the portable root
  UnsupportedReason reason;    // Other
};

// What decide_install_kind looks at; the tests are passed in, so it touches no file.
struct InstallEnvironment {
  std::optional<std::filesystem::path> appimage;  // $APPIMAGE
  std::function<bool(const std::filesystem::path&)> is_appimage;
  std::function<bool(const std::filesystem::path&)> writable;
  std::optional<std::filesystem::path> portable_root;
};

// An AppImage first, then a portable root; each needs its folder writable.
InstallKind decide_install_kind(const InstallEnvironment& environment);

// A regular file with the AppImage type 2 magic "AI\x02" at byte 8.
bool is_appimage_file(const std::filesystem::path& path);

// Whether a new file can be made in `folder`: a probe ".korvane-write-" + 32 hex digits is
// created exclusively and deleted again.
bool folder_is_writable(const std::filesystem::path& folder);

// The text of a reason in the current UI language.
std::string describe_update_unsupported(const UnsupportedReason& reason);

// "linux-x86_64" or "linux-aarch64", with "-portable" for a portable copy.
std::string update_platform_key(bool portable);

struct PreparedInstall {
  std::filesystem::path path;  // the verified AppImage, or the unpacked portable folder
  SemVer version;
};

// Run after the program has ended: the program, its arguments and its whole environment.
struct StagedCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value"
};

// Start this program file again once the running one has ended.
struct Relaunch {
  std::filesystem::path program;
};
struct InstallDone {};
using InstallOutcome = std::variant<Relaunch, StagedCommand, InstallDone>;

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual InstallKind kind() const = 0;
  // Called on the update thread with a downloaded file that has passed its checks.
  virtual std::expected<PreparedInstall, UpdateError> prepare(const std::filesystem::path& file,
                                                              const SemVer& version) const = 0;
  virtual std::expected<InstallOutcome, UpdateError> apply(const PreparedInstall& prepared, bool relaunch) const = 0;
  // Removes what an earlier apply left behind; never fails.
  virtual void clean_up() const = 0;
};

// 32 random lower-case hex digits, for names that must not collide.
std::string random_hex();

// The text of `key` ("update.install.no_app") as an Install error; bad_package fills in
// `detail`.
UpdateError install_error(std::string_view key, std::string_view detail = {});

}  // namespace korvane::update
