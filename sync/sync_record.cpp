/*
 * Reads one JSON record into a SyncRecord, member by member, and stops at the first broken rule
 * with a short message. The small checkers return an empty or false result on bad input, and
 * read_record_envelope turns that into the text. The data is only checked to be an object; its
 * content is not looked at here.
 */
#include "sync/sync_record.h"

#include "sync/json_shape.h"

namespace korvane::sync {

namespace {

// Takes exactly [clock, counter, device], such as [5,2,"abcdefgh01234567"]. A fourth element is
// refused, and a missing member arrives as a null pointer and fails like a malformed one.
std::optional<RecordVersion> read_version(const Json* v) {
  if (v == nullptr || !v->is_array() || v->size() != 3) return std::nullopt;
  const auto clock = json_uint(&(*v)[0], kMaxVersionClock);
  const auto counter = json_uint(&(*v)[1], UINT32_MAX);
  if (!clock || !counter || !(*v)[2].is_string()) return std::nullopt;
  auto device = parse_short_id((*v)[2].get_ref<const std::string&>());
  if (!device) return std::nullopt;
  // The counter was bounded by UINT32_MAX above, so the cast loses nothing.
  return RecordVersion{*clock, static_cast<std::uint32_t>(*counter), std::move(*device)};
}

// The data, none for a tombstone, or a failure. A "deleted" member must be true and must
// not stand beside "data".
std::expected<std::optional<Json>, bool> read_data(const Json& value) {
  const Json* data = find_member(value, "data");
  if (const Json* deleted = find_member(value, "deleted")) {
    if (data == nullptr && deleted->is_boolean() && deleted->get<bool>()) return std::optional<Json>{};
    // The bool carries no detail; the caller builds the message from the record's id.
    return std::unexpected(false);
  }
  if (data == nullptr || !data->is_object()) return std::unexpected(false);
  return std::optional<Json>{*data};
}

}  // namespace

RecordKey make_record_key(const RecordKind& kind, std::string_view id) {
  return RecordKey{kind, std::string(id)};
}

std::optional<DeviceId> parse_short_id(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  for (char c : text) {
    // The ranges are spelled out, so the locale has no say and upper case is refused.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  return DeviceId{std::string(text)};
}

bool is_record_id(std::string_view id) {
  // The length counts bytes. A character outside ASCII fails below, as none of its UTF-8 bytes is
  // in the allowed set.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<SyncRecord, std::string> read_record_envelope(const Json& value) {
  if (!value.is_object()) return std::unexpected("a record is not an object");
  SyncRecord record;
  const Json* kind = find_member(value, "kind");
  std::optional<RecordKind> parsed;
  if (kind != nullptr && kind->is_string()) parsed = parse_record_kind(kind->get_ref<const std::string&>());
  if (!parsed) return std::unexpected("a record has no valid kind");
  record.kind = std::move(*parsed);
  const Json* id = find_member(value, "id");
  if (id == nullptr || !id->is_string() || !is_record_id(id->get_ref<const std::string&>())) {
    return std::unexpected("a record has no valid id");
  }
  record.id = id->get<std::string>();
  auto version = read_version(find_member(value, "v"));
  if (!version) return std::unexpected("a record has no valid version");
  record.version = std::move(*version);
  // An absent min_reader leaves the field unset, but one that is present as null is an error.
  if (const Json* min_reader = find_member(value, "min_reader")) {
    const auto number = json_uint(min_reader, UINT32_MAX);
    if (!number) return std::unexpected("a record's min_reader is not a number");
    record.min_reader = static_cast<std::uint32_t>(*number);
  }
  // The data is copied last, once nothing can fail: a secret record's copy is then always
  // handed to the holder that wipes it.
  auto data = read_data(value);
  if (!data) return std::unexpected("record " + record.id + " has no data");
  record.data = std::move(*data);
  // These are the names consumed above. A member that gets a field of its own must be added here,
  // or it would be kept in extra as well.
  record.extra = extra_members(value, {"kind", "id", "v", "data", "deleted", "min_reader"});
  return record;
}

}  // namespace korvane::sync
