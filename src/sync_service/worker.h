#pragma once

// What the sync service asks of the hosts sync worker: its error value, the report of a
// round and the blocking steps the service's jobs call off the UI thread. The worker keeps
// nothing between calls; every step takes what it needs and gives its value or an error.
// No Qt.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/secure.h"
#include "keychain/credential_store.h"
#include "sync/device_info.h"
#include "sync/sync_error.h"
#include "sync/sync_location.h"
#include "sync/sync_store.h"
#include "sync/vault_keys.h"

namespace korvane::host {
class HostStore;
}

namespace korvane::sync_service {

using sync::SyncLocation;

// A failure of the credential store: its not-available error, or any other with its text.
struct SecretFailure {
  bool unavailable = false;
  std::string text;
  bool operator==(const SecretFailure&) const = default;
};

namespace error {
struct Sync {
  sync::SyncFormatError failure;
  bool operator==(const Sync&) const = default;
};
struct Unavailable {
  bool operator==(const Unavailable&) const = default;
};
struct NoKeyring {
  bool operator==(const NoKeyring&) const = default;
};
struct Keychain {
  SecretFailure failure;
  bool operator==(const Keychain&) const = default;
};
struct NotSaved {
  std::string text;
  bool operator==(const NotSaved&) const = default;
};
struct StateNotSaved {
  std::string text;
  bool operator==(const StateNotSaved&) const = default;
};
struct NoLogin {
  bool operator==(const NoLogin&) const = default;
};
struct InProgress {
  bool operator==(const InProgress&) const = default;
};
struct Busy {
  bool operator==(const Busy&) const = default;
};
// The location's login would go over plain http to another machine and the user has not
// agreed to that for this address.
struct LoginInClear {
  std::string url;
  bool operator==(const LoginInClear&) const = default;
};
}  // namespace error

using SyncError =
    std::variant<error::Sync, error::Unavailable, error::NoKeyring, error::Keychain, error::NotSaved,
                 error::StateNotSaved, error::NoLogin, error::InProgress, error::Busy, error::LoginInClear>;

inline SyncError store_error(sync::SyncFormatError failure) {
  return error::Sync{std::move(failure)};
}
// A credential store's error text, as the jobs report it.
SyncError classify_sync_error(bool keychain_available, std::string text);

namespace attention {
struct NeedsPassword {
  bool operator==(const NeedsPassword&) const = default;
};
struct VaultReplaced {
  bool operator==(const VaultReplaced&) const = default;
};
struct Removed {
  bool operator==(const Removed&) const = default;
};
struct MassDelete {
  std::uint32_t count = 0;
  std::uint32_t of = 0;
  bool operator==(const MassDelete&) const = default;
};
struct LoginRefused {
  bool operator==(const LoginRefused&) const = default;
};
// Rounds wait until the user agrees to send the login over plain http to this address.
struct LoginInClear {
  std::string url;
  bool operator==(const LoginInClear&) const = default;
};
}  // namespace attention
using SyncAttention = std::variant<attention::NeedsPassword, attention::VaultReplaced, attention::Removed,
                                   attention::MassDelete, attention::LoginRefused, attention::LoginInClear>;

struct SyncDeviceEntry {
  std::string id;
  std::string name;
  std::string platform;
  std::string version;
  std::uint64_t last_synced = 0;  // ms since 1970
  bool operator==(const SyncDeviceEntry&) const = default;
};

// Another device's file that the round could not read: the device and why.
struct DeviceProblem {
  std::string device;
  std::string reason;
  bool operator==(const DeviceProblem&) const = default;
};

namespace report {
struct Done {
  std::vector<SyncDeviceEntry> devices;
  std::uint64_t revision = 0;  // the hosts data's revision the applied records were gathered at
  std::vector<DeviceProblem> problems;
};
struct Attention {
  SyncAttention attention;
};
struct Failed {
  SyncError error;
};
}  // namespace report
using RoundReport = std::variant<report::Done, report::Attention, report::Failed>;

// Opens the store of a location with its login (none for a folder).
using StoreOpener = std::function<std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError>(
    const SyncLocation& location, const base::SecretString* login)>;

// What the service fixes once for every step: this computer's description, the store
// opener, the key derivation for a new password, and the stores' stop flag, which ends
// their blocking calls at quit.
struct SyncWorkerConfig {
  sync::DeviceInfo device;
  StoreOpener open_store;
  sync::KdfParams kdf{65536, 3, 1};
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

// What a setup code holds.
struct CodeIn {
  SyncLocation location;
  base::SecretString login;
};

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
  virtual WorkerResult<CodeIn> read_setup_code(const std::string& code, const base::SecretString& password) const = 0;

  // --- the round, started on the UI thread; `done` runs there once ---
  virtual void sync_round_task(RoundStart start, std::function<void(RoundReport)> done) = 0;
};

}  // namespace korvane::sync_service
