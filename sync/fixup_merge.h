#pragma once

// One sync round's merge, computed without writing anything: this computer's records
// become new versions where they changed, its deletions tombstones, the other devices'
// files are read and merged record by record (the greater version wins), references are
// repaired and the result is decoded. The outcome is the next state, the ordered list of
// changes for the hosts store, and what the user should hear about.
//
// A round that would delete more than half of what this computer held (10 records or
// more) stops with `mass_delete` unless the user agreed to it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sync/fixup_decode.h"
#include "sync/key_ring.h"
#include "sync/snapshot.h"
#include "sync/sync_state.h"
#include "sync/sync_store.h"
#include "sync/system_source.h"

namespace korvane::sync {

// One record of this computer: its kind and id, its typed data and its local edit stamp.
struct LocalRecord {
  RecordKind kind;
  std::string id;
  RecordData data;
  std::uint64_t edited_ms = 0;
};

struct SecretMark {
  RecordKey key;
  std::uint64_t edited_ms = 0;
  bool operator==(const SecretMark&) const = default;
};

struct LocalRecords {
  std::vector<LocalRecord> records;
  // Records whose local state the round must not judge, such as unread or pending secrets.
  std::vector<RecordKey> held_keys;
  // Secrets that were not read because their stamp is still the one last published or
  // applied.
  std::vector<SecretMark> secret_marks;
  bool secrets_complete = true;
};

namespace apply_item {
struct Upsert {
  RecordKind kind;
  std::string id;
  RecordData data;
};
struct Delete {
  RecordKey key;
};
}  // namespace apply_item
using ApplyItem = std::variant<apply_item::Upsert, apply_item::Delete>;
RecordKey key_of_item(const ApplyItem& item);

namespace notice {
struct DeviceNeedsFormat {
  std::string device;
  std::uint32_t format = 0;
  bool operator==(const DeviceNeedsFormat&) const = default;
};
struct DeviceClockAhead {
  std::string device;
  std::uint64_t ahead_ms = 0;
  bool operator==(const DeviceClockAhead&) const = default;
};
struct SecretsDoNotOpen {
  bool operator==(const SecretsDoNotOpen&) const = default;
};
struct DeviceFileProblem {
  std::string device;
  std::string reason;
  bool operator==(const DeviceFileProblem&) const = default;
};
}  // namespace notice
using SyncNotice = std::variant<SkippedRecord, notice::DeviceNeedsFormat, notice::DeviceClockAhead,
                                notice::SecretsDoNotOpen, notice::DeviceFileProblem>;

struct OtherDevice {
  DeviceId device;
  std::string name;
  std::string platform;
  std::string app;
  std::uint64_t sealed_ms = 0;
  bool operator==(const OtherDevice&) const = default;
};

struct MergeOutcome {
  std::optional<SyncKeyRing> new_key_ring;
  SyncState state;
  std::vector<OtherDevice> devices;
  std::vector<ApplyItem> apply;
  std::vector<SyncNotice> notices;
  std::optional<std::uint32_t> newest_format;
  std::uint32_t files_read = 0;
  std::uint32_t records_published = 0;
  std::uint32_t deletions = 0;
  std::uint32_t records_repaired = 0;
  bool own_file_rewritten = false;
  bool removed = false;
};

struct MergeInput {
  SyncStore& store;
  const SyncKeyRing& key_ring;
  const SyncState& state;
  const LocalRecords& local;
  bool telnet_supported = true;
  bool agree_mass_delete = false;
  bool second_pass = false;
  const SystemSource& system;
};

std::expected<MergeOutcome, SyncFormatError> run_sync_merge(const MergeInput& input);

// The text of a device file's problem as the user reads it beside the device's id.
std::string bad_file_text(const BadFileReason& reason);

}  // namespace korvane::sync
