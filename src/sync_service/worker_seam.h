#pragma once

// The seam between the sync service and the hosts sync worker: the blocking steps the
// service's jobs call off the UI thread, and the round, one function value each. The
// program fills them with the hosts sync's own functions (`hosts_worker.h`), the service's
// tests with a worker they drive (`testing/fake_worker.h`), so that the service runs over
// either unchanged. The round's own needs of the service (its background jobs, the hosts
// store's updates) stay the hosts sync's `RoundHost`, which the program's `sync_round_task`
// makes for each round. The worker keeps nothing between calls; every step takes what it
// needs and gives its value or an error. The values are the hosts sync's own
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

// Every member is set: the service calls each without asking.
struct SyncWorker {
  // --- blocking steps, on a background thread ---
  // A folder takes no login; a remote location without one reads "sync:login".
  std::function<WorkerResult<std::shared_ptr<sync::SyncStore>>(
      const SyncWorkerConfig& config, const SyncLocation& location, const base::SecretString* login,
      keychain::CredentialStore& secrets)>
      sync_worker_open;
  // Whether the location holds a vault.
  std::function<WorkerResult<bool>(sync::SyncStore& store)> check_vault;
  std::function<WorkerResult<void>(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                   const base::SecretString& password, const sync::KdfParams& kdf)>
      sync_worker_setup;
  std::function<WorkerResult<void>(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                   const base::SecretString& password)>
      sync_worker_unlock;
  std::function<WorkerResult<void>(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                   const base::SecretString& password, const sync::KdfParams& kdf)>
      sync_worker_change_password;
  std::function<WorkerResult<std::string>(sync::SyncStore& store, keychain::CredentialStore& secrets,
                                          const SyncLocation& location)>
      sync_worker_setup_code;
  std::function<WorkerResult<void>(sync::SyncStore& store, const std::string& probe_name)> check_sync_store;
  std::function<WorkerResult<CheckedLocation>(const std::string& code, const base::SecretString& password)>
      read_setup_code;

  // --- the round, started on the UI thread; `done` runs there once ---
  std::function<void(RoundStart start, std::function<void(RoundReport)> done)> sync_round_task;
};

}  // namespace korvane::sync_service
