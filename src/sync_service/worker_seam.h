#pragma once

// The seam between the sync service and the hosts sync worker: the blocking steps the
// service's jobs call off the UI thread, and the round. The program puts the hosts sync
// behind it (`hosts_worker.h`), the service's tests a worker they drive
// (`testing/fake_worker.h`). The worker keeps nothing between calls; every step takes what
// it needs and gives its value or an error. The values are the hosts sync's own
// (`hosts/sync/outcomes.h`), named here as the service uses them. No Qt.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/secure.h"
#include "hosts/sync/blocking_steps.h"
#include "hosts/sync/location.h"
#include "hosts/sync/outcomes.h"
#include "keychain/credential_store.h"
#include "sync/sync_location.h"
#include "sync/sync_store.h"
#include "sync/vault_keys.h"

namespace korvane::host {
class HostStore;
}

namespace korvane::sync_service {

using sync::SyncLocation;

namespace error = hosts::sync_worker::error;
namespace attention = hosts::sync_worker::attention;
namespace report = hosts::sync_worker::report;
using hosts::sync_worker::CheckedLocation;
using hosts::sync_worker::keychain_error;
using hosts::sync_worker::RoundReport;
using hosts::sync_worker::SecretFailure;
using hosts::sync_worker::store_error;
using hosts::sync_worker::StoreOpener;
using hosts::sync_worker::SyncAttention;
using hosts::sync_worker::SyncError;
using hosts::sync_worker::SyncWorkerConfig;

// What a round starts from; copied when it starts.
struct RoundStart {
  SyncWorkerConfig config;
  SyncLocation location;
  std::weak_ptr<host::HostStore> hosts;
  bool agree_mass_delete = false;
  bool rejoin = false;
};

template <class T>
using WorkerResult = std::expected<T, SyncError>;

class SyncWorker {
 public:
  virtual ~SyncWorker() = default;

  // --- blocking steps, on a background thread ---
  // A folder takes no login; a remote location without one reads "sync:login".
  virtual WorkerResult<std::shared_ptr<sync::SyncStore>> sync_worker_open(const SyncWorkerConfig& config,
                                                                          const SyncLocation& location,
                                                                          const base::SecretString* login,
                                                                          keychain::CredentialStore& secrets) const = 0;
  // Whether the location holds a vault.
  virtual WorkerResult<bool> check_vault(sync::SyncStore& store) const = 0;
  virtual WorkerResult<void> sync_worker_setup(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                               const base::SecretString& password,
                                               const sync::KdfParams& kdf) const = 0;
  virtual WorkerResult<void> sync_worker_unlock(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                                const base::SecretString& password) const = 0;
  virtual WorkerResult<void> sync_worker_change_password(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                                         const base::SecretString& password,
                                                         const sync::KdfParams& kdf) const = 0;
  virtual WorkerResult<std::string> sync_worker_setup_code(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                                           const SyncLocation& location) const = 0;
  virtual WorkerResult<void> check_sync_store(sync::SyncStore& store, const std::string& probe_name) const = 0;
  virtual WorkerResult<CheckedLocation> read_setup_code(const std::string& code,
                                                        const base::SecretString& password) const = 0;

  // --- the round, started on the UI thread; `done` runs there once ---
  virtual void sync_round_task(RoundStart start, std::function<void(RoundReport)> done) = 0;
};

}  // namespace korvane::sync_service
