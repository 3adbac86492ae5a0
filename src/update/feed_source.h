#pragma once

// Where this build finds its feed and which keys must have signed it, both fixed at
// configure time; a build without them is a development build and reaches no host.
// And the fetch of one channel's feed.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/update_error.h"
#include "update/update_http.h"

namespace korvane::update {

inline constexpr std::size_t kMaxFeedBytes = 1'048'576;

struct ConfiguredFeed {
  UpdateSource source;
  std::vector<MinisignKey> keys;
};

// None in a development build (no feed address configured).
std::optional<ConfiguredFeed> configured_feed();
// The feed of `feed_template` checked with the keys of `key_texts` (trusted_feed_keys); none
// for an empty template.
std::optional<ConfiguredFeed> feed_of(std::string_view feed_template, std::span<const std::string_view> key_texts);

// Each text decoded as a minisign public key; texts that do not decode are left out.
std::vector<MinisignKey> trusted_feed_keys(std::span<const std::string_view> texts);

// The feed's bytes: at most kMaxFeedBytes.
std::expected<std::string, UpdateError> read_update_feed(const UpdateSource& source, UpdateChannel channel);

}  // namespace korvane::update
