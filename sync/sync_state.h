#pragma once

// What this computer remembers of the sync between two rounds, kept as one compact JSON
// text in the hosts database: its device id and clock, the synced records as the last round
// left them, its secrets sealed under a data key, what it saw of the other devices' files
// and of its own, and whether a newer format elsewhere keeps it from writing.
//
// The reader checks everything and repairs nothing: the first fault makes the whole read
// fail with `state_unreadable` and a short reason. Secret records never stand in the open
// records; they live sealed in `secrets`, with the associated data
//
//   "korvane-sync state" (18 bytes) | vault id (16) | generation (u32 BE)

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "sync/aead.h"
#include "sync/key_ring.h"
#include "sync/record_json.h"
#include "sync/system_source.h"

namespace korvane::sync {

inline constexpr std::string_view kStateLabel = "korvane-sync state";

struct SyncClock {
  std::uint64_t ms = 0;
  std::uint32_t counter = 0;
  bool operator==(const SyncClock&) const = default;
};

struct SealedSecrets {
  std::uint32_t generation = 0;
  Nonce nonce{};
  std::string sealed;  // ciphertext and tag
  bool operator==(const SealedSecrets&) const = default;
};

struct FileSeen {
  std::string etag;
  std::string name;
  std::string platform;
  std::string app;
  std::uint64_t clock_ms = 0;
  bool operator==(const FileSeen&) const = default;
};

struct OwnFile {
  std::string etag;
  std::string digest;
  std::uint32_t generation = 0;
  bool operator==(const OwnFile&) const = default;
};

struct SyncState {
  DeviceId device;
  SyncClock clock;
  RecordMap records;  // no secret kinds
  std::optional<SealedSecrets> secrets;
  std::set<RecordKey> app_had;
  std::map<RecordKey, std::uint64_t> edited_seen;
  std::map<DeviceId, FileSeen> files;
  std::optional<OwnFile> own;
  std::optional<std::uint32_t> read_only;
  bool joined = false;
  bool operator==(const SyncState&) const = default;
};

std::string encode_sync_state(const SyncState& state);
std::expected<SyncState, SyncFormatError> decode_sync_state(std::string_view bytes);
// 16 characters of [a-z0-9], drawn without bias.
std::expected<DeviceId, SyncFormatError> new_device_id(const SystemSource& source);

std::array<std::uint8_t, 38> secret_aad(const SyncKeyRing& ring, std::uint32_t generation);
// The secret records, or none for any fault: a generation the ring lacks, a tag that does
// not verify, a plaintext that is not an array of secret records. The plaintext and every
// buffer of its reading are wiped; the records are wiped when the holder goes.
std::optional<SecretRecordMap> open_secret_value(const SealedSecrets& secrets, const SyncKeyRing& ring);
// Seals the secret records of `records` under the ring's current generation; none to seal
// gives none.
std::expected<std::optional<SealedSecrets>, SyncFormatError> seal_secret_value(const RecordMap& records,
                                                                               const SyncKeyRing& ring,
                                                                               const SystemSource& source);

}  // namespace korvane::sync
