#pragma once

// Each device's one file in "korvane-sync/v1/devices/<device id>.kvn": all the records it
// knows, secrets included, with its description and clock, as compact JSON deflated (raw,
// level 6) and sealed in an envelope whose context is the device id, so a file copied under
// another device's name does not open.
//
// - `seal_snapshot` writes only when the records, the description or the key generation
//   changed since this computer's last write, under `Matches` with the etag it kept (or
//   `Absent` for a first write); a refused write is a `Conflict`, not an error.
// - `read_device_snapshot` reads another device's file. A file of a generation or vault
//   the ring does not know reloads the keys from the vault, once a round. A broken file is
//   an outcome (`BadFile`), and so is one for a newer reader (`NeedsFormat`): the round goes
//   on with the others. Reads are bounded: 16 MiB sealed, 64 MiB inflated.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "sync/device_info.h"
#include "sync/record_merge.h"
#include "sync/sync_state.h"
#include "sync/sync_store.h"

namespace korvane::sync {

inline constexpr std::string_view kDevicesFolder = "korvane-sync/v1/devices";
inline constexpr std::uint64_t kInflateLimit = std::uint64_t{1} << 26;

std::string device_file_path(const DeviceId& device);

struct Snapshot {
  std::string etag;
  DeviceInfo device;
  SyncClock clock;
  RecordMap records;
};

// The problem of a file that names another device inside: a copy, not damage.
inline constexpr std::string_view kAnotherDevicesFile = "another device's file";

namespace bad_file {
struct Text {
  std::string message;
  bool operator==(const Text&) const = default;
};
struct OtherVault {
  bool operator==(const OtherVault&) const = default;
};
struct UnknownGeneration {
  std::uint32_t generation = 0;
  bool operator==(const UnknownGeneration&) const = default;
};
}  // namespace bad_file
using BadFileReason = std::variant<bad_file::Text, bad_file::OtherVault, bad_file::UnknownGeneration>;

namespace snapshot_read {
struct NoFile {};
struct Found {
  Snapshot snapshot;
};
struct NeedsFormat {
  std::uint32_t format = 0;
};
struct BadFile {
  DeviceId device;
  BadFileReason reason;
};
}  // namespace snapshot_read
using SnapshotReadOutcome =
    std::variant<snapshot_read::NoFile, snapshot_read::Found, snapshot_read::NeedsFormat, snapshot_read::BadFile>;

namespace seal_outcome {
struct Unchanged {};
struct Conflict {};
struct Written {
  SyncState state;
};
}  // namespace seal_outcome
using SealOutcome = std::variant<seal_outcome::Unchanged, seal_outcome::Conflict, seal_outcome::Written>;

// The reads of one round: its store, the ring it started with, and the ring a reload gave.
struct SnapshotReader {
  SyncStore& store;
  const SyncKeyRing& ring;
  std::optional<SyncKeyRing> new_key_ring;
  bool reloaded = false;
};

// The written state is made from `state`, which is left as it was unless its file is
// written. A caller that must keep its state therefore seals a copy.
std::expected<SealOutcome, SyncFormatError> seal_snapshot(SyncStore& store, const SyncKeyRing& ring,
                                                          const DeviceInfo& device, SyncState&& state,
                                                          const SystemSource& source);
std::expected<SnapshotReadOutcome, SyncFormatError> read_device_snapshot(SnapshotReader& reader,
                                                                         const DeviceId& device);

}  // namespace korvane::sync
