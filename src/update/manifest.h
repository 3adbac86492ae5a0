#pragma once

// The release description inside a signed update feed, and its channel. The reader is
// strict: a member given twice, a missing required member or a value of the wrong kind is
// an error whose text names it and the place.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "update/semver.h"

namespace korvane::update {

enum class UpdateChannel : std::uint8_t { Stable, Beta };

// "stable" or "beta".
std::string_view channel_text(UpdateChannel channel);

struct Asset {
  std::vector<std::string> urls;
  std::string sha256;
  std::uint64_t size = 0;
};

struct Manifest {
  std::uint32_t schema = 0;
  UpdateChannel channel = UpdateChannel::Stable;
  SemVer version;
  std::optional<std::string> published_at;
  std::optional<SemVer> minimum_version;
  double rollout = 1.0;
  std::string notes;
  std::optional<std::string> notes_url;
  std::map<std::string, Asset> assets;
  std::map<std::string, std::string> installers;
};

// The manifest declares a format newer than this reader's; nothing else of it was read.
struct NewerSchema {};

// Schema 0 and 1 read alike; above 1 is NewerSchema. The error is the reader's text.
std::expected<std::variant<Manifest, NewerSchema>, std::string> read_update_manifest(std::string_view text);

}  // namespace korvane::update
