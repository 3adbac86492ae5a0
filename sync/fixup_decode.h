#pragma once

// Turns a round's merged wire records into typed records the hosts store can take, and
// makes the result hold together on its own: a record whose owner did not make it in
// (deleted, never synced, unreadable here) is dropped, a reference to a missing group or
// category is cleared, so the store is never handed a bookmark without its host or a
// secret whose credential is gone. The record map itself is only read.

#include <map>
#include <string>
#include <vector>

#include "sync/record_data.h"
#include "sync/record_json.h"

namespace korvane::sync {

// This program reads records up to this format.
inline constexpr std::uint32_t kReaderFormat = 1;

struct SkippedRecord {
  std::string kind;
  std::string id;
  std::string reason;
  bool operator==(const SkippedRecord&) const = default;
};

using TypedRecords = std::map<RecordKey, RecordData>;

struct MergedData {
  TypedRecords records;
  std::vector<SkippedRecord> skipped;
};

MergedData decode_merged_records(const RecordMap& records, bool allow_telnet);

// Compares two records field by field, as the merge must see them: a forward without a
// target host ignores its target port.
bool record_data_eq(const RecordData& a, const RecordData& b);

// Whether a record needs a reader newer than this one.
bool needs_newer_reader(const SyncRecord& record);

// A login-rule secret's id split at its last "_": the host part (not empty) and the rule
// part (1 to 16 ASCII letters or digits); none for any other form.
std::optional<std::pair<std::string, std::string>> split_login_rule_ref(std::string_view id);

}  // namespace korvane::sync
