#pragma once

// The signed update feed: an envelope holding the manifest's text and a minisign signature
// of exactly its bytes, whose trusted comment binds it to one channel and one version
// ("korvane-manifest stable 0.1.23"). Checking does no I/O.

#include <expected>
#include <span>
#include <string_view>
#include <variant>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/update_error.h"

namespace korvane::update {

// An authentic feed whose manifest is of a newer format: only the signed version is known.
struct NewerSchemaRelease {
  SemVer version;
};
using FeedCheck = std::variant<Manifest, NewerSchemaRelease>;

// The keys are tried in order; the first that verifies counts.
std::expected<FeedCheck, UpdateError> check_update_feed(std::string_view feed, UpdateChannel channel,
                                                        std::span<const MinisignKey> keys);

}  // namespace korvane::update
