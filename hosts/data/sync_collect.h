#pragma once

// This computer's hosts data as sync records. The UI thread only copies the rows
// (`sync_rows_of`); the sync worker turns the copy into records (`collect_sync_records`,
// no secret value is read, nothing blocks) and then reads the secret values those rows
// name from the credential store and the key files (`gather_local_records`). Serial hosts
// take no part in sync: a reference to one counts as a reference to a missing host.

#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include "hosts/data/host_data.h"
#include "keychain/credential_store.h"
#include "sync/fixup_merge.h"

namespace korvane::hosts {

struct KeyFileSource {
  std::string path;
  bool operator==(const KeyFileSource&) const = default;
};
using SecretSourceOf = std::variant<KeyFileSource, keychain::SecretId>;

struct SecretRef {
  sync::RecordKey key;
  SecretSourceOf source;
  std::uint64_t edited_ms = 0;
  // An earlier round of this run found no value at this stamp.
  bool known_absent = false;
};

struct CollectedRecords {
  std::vector<sync::LocalRecord> records;
  std::vector<SecretRef> secrets;
  std::vector<sync::RecordKey> pending;
  std::uint64_t sync_revision = 0;
};

// The largest private key file the sync carries.
inline constexpr std::uintmax_t kSyncedKeyFileLimit = 65536;

CollectedRecords collect_sync_records(const HostData& data);
// The rows `collect_sync_records` reads, copied so that the collection can run on the
// copy off the UI thread; the copy has no database, credential store or queued work.
HostData sync_rows_of(const HostData& data);
// Never fails: a credential store that refuses or fails leaves `secrets_complete` false
// and the merge leaves every secret alone for the round. `absent` receives the secrets
// looked up and found missing, by their stamps.
sync::LocalRecords gather_local_records(const CollectedRecords& collected, keychain::CredentialStore& secrets,
                                        const sync::SyncState& state, std::vector<sync::SecretMark>* absent = nullptr);

}  // namespace korvane::hosts
