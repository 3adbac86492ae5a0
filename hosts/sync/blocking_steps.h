#pragma once

// The sync worker's blocking steps. Each takes all it needs, keeps nothing between calls
// and returns its value or a `SyncError`; the sync service and the round task run them
// off the UI thread. The key ring lives in the credential store ("sync:keyring", base64
// of its blob) and is read afresh by every step that needs it; the location's login lives
// there too ("sync:login").

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secure.h"
#include "hosts/data/sync_collect.h"
#include "hosts/sync/outcomes.h"
#include "keychain/credential_store.h"
#include "sync/device_info.h"
#include "sync/fixup_merge.h"
#include "sync/sync_location.h"
#include "sync/vault_keys.h"

namespace korvane::hosts::sync_worker {

// Opens the store of a location with its login (none for a folder).
using StoreOpener = std::function<std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError>(
    const sync::SyncLocation& location, const base::SecretString* login)>;

// What the service sets once and every step uses: this computer's description, the store
// opener, the key derivation for a new password, and the stores' stop flag. The opener hands
// that flag to the stores' requests, so that their blocking calls end when the program quits.
struct SyncWorkerConfig {
  sync::DeviceInfo device;
  StoreOpener open_store;
  sync::KdfParams kdf;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

using Secrets = keychain::CredentialStore;

// A folder takes no login; a remote location without one reads "sync:login".
std::expected<std::shared_ptr<sync::SyncStore>, SyncError> sync_worker_open(const SyncWorkerConfig& config,
                                                                            const sync::SyncLocation& location,
                                                                            const base::SecretString* login,
                                                                            Secrets& secrets);

std::expected<sync::SyncKeyRing, SyncError> load_key_ring(Secrets& secrets);
std::expected<void, SyncError> save_key_ring(Secrets& secrets, const sync::SyncKeyRing& ring);

struct RoundOutput {
  sync::MergeOutcome outcome;
  sync::SyncKeyRing key_ring;
  // The secrets looked up and found missing, by their stamps.
  std::vector<sync::SecretMark> absent;
};

std::expected<RoundOutput, SyncError> sync_worker_run(sync::SyncStore& store, Secrets& secrets,
                                                      const CollectedRecords& collected,
                                                      const std::optional<std::vector<std::uint8_t>>& state_bytes,
                                                      bool agree_mass_delete,
                                                      const sync::SystemSource& system = sync::system_source());

std::expected<void, SyncError> sync_worker_setup(sync::SyncStore& store, Secrets& secrets, std::string_view password,
                                                 const sync::KdfParams& kdf,
                                                 const sync::SystemSource& system = sync::system_source());
std::expected<void, SyncError> sync_worker_unlock(sync::SyncStore& store, Secrets& secrets, std::string_view password);
std::expected<void, SyncError> sync_worker_change_password(sync::SyncStore& store, Secrets& secrets,
                                                           std::string_view new_password, const sync::KdfParams& kdf,
                                                           const sync::SystemSource& system = sync::system_source());
std::expected<std::string, SyncError> sync_worker_setup_code(sync::SyncStore& store, Secrets& secrets,
                                                             const sync::SyncLocation& location,
                                                             const sync::SystemSource& system = sync::system_source());
std::expected<void, SyncError> check_sync_store(sync::SyncStore& store, std::string_view probe_name);

}  // namespace korvane::hosts::sync_worker
