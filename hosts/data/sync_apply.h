#pragma once

// What a sync round brings, written into the hosts data and its database as one unit: the
// upserted and removed rows, the pending marks of secrets and the new sync state land in
// one transaction, or none of it does and the hosts data is put back as it was. Work that
// cannot join the transaction (credential-store entries, key files) comes back as lists
// for the round to carry out after the commit. Applying never changes a row's edit stamp
// nor the change counter: what sync brings is not a local edit.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "hosts/data/host_data.h"
#include "hosts/data/sync_collect.h"
#include "keychain/secret_id.h"
#include "sync/fixup_merge.h"

namespace korvane::hosts {

struct SyncIdMaps {
  std::unordered_map<std::string, Id> groups, hosts, credentials, forwards, categories, snippets, providers;
};

enum class SyncedRow : std::uint8_t { group, credential, host, forward, category, snippet, provider };

namespace apply_op {
struct SaveRow {
  SyncedRow row;
  Id id = 0;
  bool is_new = false;
};
struct DeleteRow {
  SyncedRow row;
  Id id = 0;
};
// The hosts that used the credential sign in on their own afterwards.
struct DeleteCredential {
  Id id = 0;
  bool no_password = false;
};
struct AddBookmark {
  Id host = 0;
  std::string path;
};
struct DeleteBookmark {
  Id host = 0;
  std::string path;
};
struct MarkPending {
  sync::RecordKey key;
  bool set = false;
};
}  // namespace apply_op
using ApplyOp = std::variant<apply_op::SaveRow, apply_op::DeleteRow, apply_op::DeleteCredential, apply_op::AddBookmark,
                             apply_op::DeleteBookmark, apply_op::MarkPending>;

// A credential-store entry to write, or to delete when it carries no value.
struct SecretWrite {
  sync::RecordKey key;
  keychain::SecretId entry;
  std::optional<base::SecretString> value;
};
struct KeyFileWrite {
  base::SecretString key_text;
  std::optional<std::string> overwrite;  // a managed file only this credential uses
  std::optional<base::SecretString> passphrase;
  std::string keychain_id;
};
struct KeyFileRemoval {
  sync::RecordKey key;
  std::string path;
};
struct PendingPassphrase {
  std::string owner;  // the credential's keychain id
  base::SecretString passphrase;
};

struct SyncApplied {
  std::vector<SecretWrite> secret_writes;
  std::vector<KeyFileWrite> key_file_writes;
  std::vector<KeyFileRemoval> key_file_removals;
  std::vector<sync::RecordKey> unplaced_passphrases;
};

struct ApplyError {
  enum class Kind : std::uint8_t { stale, not_saved };
  Kind kind = Kind::stale;
  std::string text;  // the database's, for not_saved
  bool operator==(const ApplyError&) const = default;
};

// The lists one record adds to.
struct ApplyLists {
  std::vector<ApplyOp> ops;
  SyncApplied applied;
  std::vector<PendingPassphrase> passphrases;
};

std::expected<SyncApplied, ApplyError> apply_sync_records(HostData& data, std::vector<sync::ApplyItem> changes,
                                                          const std::vector<std::uint8_t>& state_bytes,
                                                          const CollectedRecords& collected);

// One upserted record into the hosts data; its database write is queued, never run.
void apply_synced_record(HostData& data, const std::string& id, const sync::RecordKind& kind, sync::RecordData record,
                         const SyncIdMaps& maps, ApplyLists& lists);

void sort_forwards(std::vector<Forward>& forwards);
void sort_ai_providers(std::vector<AiProvider>& providers);
void sort_bookmark_paths(std::vector<std::string>& paths, const HostData& data, Id host, Side side);
// True when the path lies directly in the data's keys folder.
bool is_managed_key_file(const HostData& data, const std::string& path);

// What storing the synced secrets achieved.
struct SecretsReport {
  std::vector<std::pair<std::string, std::string>> key_paths;  // (keychain id, written file)
  std::vector<sync::RecordKey> stored;
  std::vector<SyncSecretNotSavedNotice> notices;  // the failures, for "host.store.sync.secret_not_saved"
  // Secrets the round found missing and did not bring, by their stamps.
  std::vector<sync::SecretMark> absent;
};
// Settles a round's secrets in the hosts data: the stored ones lose their pending mark, the
// written key files become their credentials' key paths, the missing ones are remembered.
void record_secret_report(HostData& data, const SecretsReport& report);

}  // namespace korvane::hosts
