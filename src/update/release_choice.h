#pragma once

// What a verified manifest offers this installation: nothing, a release it can download
// and install itself, or one the user must fetch from the website (the running version is
// below the manifest's minimum). Depends on its arguments only.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "update/manifest.h"

namespace korvane::update {

struct Release {
  SemVer version;
  Asset asset;
  std::optional<std::string> installer;
  std::string notes;
  std::optional<std::string> notes_url;
  std::optional<std::string> published_at;
};

struct ManualRelease {
  SemVer version;
  std::optional<std::string> installer;
};

struct NothingToOffer {};

using ReleaseChoice = std::variant<NothingToOffer, Release, ManualRelease>;

// `rollout_value` is this installation's number in [0, 1).
ReleaseChoice choose_update_release(const Manifest& manifest, const SemVer& running, std::string_view platform_key,
                                    double rollout_value);

}  // namespace korvane::update
