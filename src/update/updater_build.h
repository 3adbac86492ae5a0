#pragma once

// Everything the updater knows of the running copy, gathered once at start-up: its
// version and platform key, the updates folder and the rollout value kept there, the
// feed's keys and source, and the installer that fits the way it was installed. Without
// a configured feed it is a development build, which never checks.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/feed_source.h"
#include "update/installer.h"
#include "update/semver.h"

namespace korvane::update {

struct UpdaterBuild {
  std::vector<MinisignKey> trusted_keys;
  std::filesystem::path updates_dir;
  std::shared_ptr<const UpdateSource> source;
  std::shared_ptr<const UpdateInstaller> installer;
  SemVer version;
  std::string platform_key;
  double rollout_value = 0;
  bool release_build = false;
};

// Where this copy stands; the start-up's folders and the environment give it.
struct BuildPlace {
  std::filesystem::path updates_dir;
  std::optional<std::filesystem::path> portable_root;
  std::optional<std::filesystem::path> appimage;  // $APPIMAGE
};

UpdaterBuild updater_build_for(const BuildPlace& place, std::optional<ConfiguredFeed> feed);
// With the feed this build was configured with.
UpdaterBuild current_updater_build(const BuildPlace& place);

std::shared_ptr<const UpdateInstaller> detect_installer(const BuildPlace& place);

// The number in "rollout" when it holds one in [0, 1); else a new one, written there.
double rollout_value(const std::filesystem::path& updates_dir);

// "setup" (an AppImage), "portable" or "other", for the usage properties.
std::string install_kind_name(const UpdaterBuild* build);

}  // namespace korvane::update
