#pragma once

// Keeps a merged record map consistent. Before a round merges this computer's records,
// each id is checked; after every device's records are in, references to deleted records
// are cleared (or the dependent record is deleted) and parent cycles among groups and
// among snippet categories are cut. A repair is a new version derived from the record's
// own version, not from the clock, so devices that repair the same data make the same
// versions and converge.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "sync/fixup_decode.h"
#include "sync/sync_state.h"

namespace korvane::sync {

// Fails with "not a valid id" or "the id is not its endpoint's".
std::expected<void, std::string> check_record_id(const RecordKey& key, const RecordData& data);

bool is_tombstoned(const RecordMap& records, std::string_view kind, const std::string& id);
// The ids of kind "group" or "snippet_category" whose parent link is to be cut, one per
// cycle: the member with the oldest version.
std::set<std::string> find_parent_cycles(const RecordMap& records, std::string_view kind);
// Whether a local reference was lost only because its target is not readable here; such a
// reference is put back.
bool keep_unseen_reference(const TypedRecords& view, const std::optional<std::string>& local,
                           const std::optional<std::string>& synced, std::string_view kind);
// Repairs the references in at most 8 passes and returns the number of new versions written.
// The round clock only moves forward.
std::uint32_t repair_references(RecordMap& records, const DeviceId& device, SyncClock& clock);

// The data object of a typed record over the one it replaces: members of the old object
// keep their place, members this program does not define stay as they were.
Json encode_record_over(const RecordData& data, const Json* old);

}  // namespace korvane::sync
