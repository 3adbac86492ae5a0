#pragma once

// The frame every synced item travels in: its kind, its id, the version that orders its
// changes and either its data or a deletion mark. Members the frame does not know are
// kept, in order, and written back unchanged, so a newer program's record survives a trip
// through this one. A record's data is read per kind elsewhere.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sync/record_kind.h"

namespace korvane::sync {

using Json = nlohmann::ordered_json;

// The latest clock a version may carry (2^47 ms, about the year 6429).
inline constexpr std::uint64_t kMaxVersionClock = std::uint64_t{1} << 47;

// 16 characters of [a-z0-9].
struct DeviceId {
  std::string text;
  auto operator<=>(const DeviceId&) const = default;
};

struct RecordVersion {
  std::uint64_t clock = 0;  // ms since 1970
  std::uint32_t counter = 0;
  DeviceId device;
  bool operator==(const RecordVersion&) const = default;
};

struct SyncRecord {
  RecordKind kind;
  std::string id;  // 1 to 64 of [A-Za-z0-9_-]
  RecordVersion version;
  std::optional<Json> data;  // an object; none on a deleted record
  std::optional<std::uint32_t> min_reader;
  Json extra = Json::object();

  bool deleted() const { return !data.has_value(); }
  bool operator==(const SyncRecord&) const = default;
};

struct RecordKey {
  RecordKind kind;
  std::string id;
  auto operator<=>(const RecordKey&) const = default;
};

RecordKey make_record_key(const RecordKind& kind, std::string_view id);
std::optional<DeviceId> parse_short_id(std::string_view text);
bool is_record_id(std::string_view id);

// The record in `value`, or the first rule it breaks as a short English text.
std::expected<SyncRecord, std::string> read_record_envelope(const Json& value);

}  // namespace korvane::sync
