#pragma once

// How records compete, and the digest of a whole snapshot.
//
// - `merge_record` keeps, under one key, the record with the greater version (time, then
//   counter, then device id byte by byte, a prefix being smaller), then the greater record
//   digest; on a full tie the held record stays. Every computer that has seen the same
//   versions keeps the same record, whatever their order of arrival.
// - `snapshot_digest` covers the device's description and its records; a secret enters it
//   only by its kind, id, version and deletion, never by its value.

#include <string>
#include <string_view>

#include "base/digest.h"
#include "sync/device_info.h"
#include "sync/record_json.h"

namespace korvane::sync {

void merge_record(RecordMap& records, SyncRecord incoming);
std::string snapshot_digest(const DeviceInfo& device, const RecordMap& records);

// The same digest taken record by record, in key order, as a writer of the snapshot meets
// them: `canonical` is the record's canonical JSON, read only when it is no secret.
class SnapshotDigest {
 public:
  explicit SnapshotDigest(const DeviceInfo& device);
  void add(const SyncRecord& record, std::string_view canonical) { add(part_of(record, canonical)); }
  // What a record adds, taken apart from the others (on another thread), and added in order.
  static base::Sha256 part_of(const SyncRecord& record, std::string_view canonical);
  void add(const base::Sha256& part);
  std::string finish();

 private:
  base::Sha256Stream stream_;
};

}  // namespace korvane::sync
