#pragma once

// Every record is written in one fixed JSON form: "kind", "id", "v", then "deleted": true or
// "data", then "min_reader" when present, then the unknown members in their order. Two
// devices holding the same record write the same bytes, so its digest (SHA-256 of the
// compact form) settles ties between equal versions.

#include <map>
#include <string>
#include <vector>

#include "base/digest.h"
#include "base/secure.h"
#include "sync/sync_record.h"

namespace korvane::sync {

using RecordMap = std::map<RecordKey, SyncRecord>;

RecordKey key_of(const SyncRecord& record);
Json canonical_record_json(const SyncRecord& record);
base::Sha256 record_digest(const SyncRecord& record);
Json record_list_json(const RecordMap& records);

// The one compact writer of sync JSON: no white space, members in their held order,
// non-ASCII as raw UTF-8, control characters escaped.
std::string compact_json(const Json& value);
// The same into a wiped buffer, for JSON that holds secrets.
using SecretText = std::vector<char, base::WipingAllocator<char>>;
SecretText compact_json_wiped(const Json& value);

}  // namespace korvane::sync
