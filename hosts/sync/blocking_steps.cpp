/*
 * Opens a sync store and carries out the operations on it, turning store and keychain failures
 * into one error type. Creating, unlocking or re-keying a vault ends with the key ring saved in
 * the keychain; rounds, password changes and setup codes start from that saved ring and stop with
 * NoKeyring if there is none. A round gathers the local records, merges them with the store and
 * hands back the outcome with its new state. It does not store that state, so the caller has to
 * keep it for the next round.
 */
#include "hosts/sync/blocking_steps.h"

#include "base/base64.h"
#include "hosts/sync/location.h"
#include "sync/key_ring.h"
#include "sync/setup_code.h"
#include "sync/vault.h"

namespace korvane::hosts::sync_worker {

namespace {

using keychain::SecretId;

// Every kind of location other than a folder counts as remote, and so needs a login.
bool is_remote(const sync::SyncLocation& location) {
  return !std::holds_alternative<sync::location::Folder>(location);
}

// Keeps a failed read apart from a missing entry: the first is an error, the second an empty
// optional. The caller decides what a missing entry means, NoLogin or NoKeyring.
std::expected<std::optional<base::SecretString>, SyncError> read_entry(Secrets& secrets, const SecretId& id) {
  auto value = secrets.get(id);
  if (!value) return std::unexpected(keychain_error(secrets, value.error()));
  return std::move(*value);
}

}  // namespace

std::expected<std::shared_ptr<sync::SyncStore>, SyncError> sync_worker_open(const SyncWorkerConfig& config,
                                                                            const sync::SyncLocation& location,
                                                                            const base::SecretString* login,
                                                                            Secrets& secrets) {
  // Starts out as a null store, not as an error, so each branch below has to assign it before the
  // check.
  std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> store;
  if (!is_remote(location)) {
    store = config.open_store(location, nullptr);
  } else if (login != nullptr) {
    // A login passed in wins over the saved one, so a new login can be tried before it is stored.
    store = config.open_store(location, login);
  } else {
    auto saved = read_entry(secrets, SecretId::sync_login());
    if (!saved) return std::unexpected(saved.error());
    if (!*saved) return std::unexpected(error::NoLogin{});
    // The opener gets a pointer into a local value that ends with this branch, so it must copy
    // whatever the store needs later.
    store = config.open_store(location, &**saved);
  }
  if (!store) return std::unexpected(store_error(store.error()));
  return std::move(*store);
}

std::expected<sync::SyncKeyRing, SyncError> load_key_ring(Secrets& secrets) {
  auto text = read_entry(secrets, SecretId::sync_keyring());
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::unexpected(error::NoKeyring{});
  base::SecretBytes blob;
  // Text that does not decode counts as no key ring, the same as a missing entry, while a keychain
  // failure above keeps its own error. Rejecting stray bits leaves one spelling for each blob:
  // QQ== and QR== would both give the byte 0x41, but only the first is accepted.
  if (!base::base64_decode((*text)->view(), blob, base::Base64Rules{.reject_stray_bits = true})) {
    return std::unexpected(error::NoKeyring{});
  }
  auto ring = sync::decode_key_ring(blob);
  if (!ring) return std::unexpected(error::NoKeyring{});
  return std::move(*ring);
}

std::expected<void, SyncError> save_key_ring(Secrets& secrets, const sync::SyncKeyRing& ring) {
  const base::SecretBytes blob = sync::encode_key_ring(ring);
  base::SecretString text;
  // The ring's blob is binary and the keychain entry holds text, hence base64. The encoded text is
  // as secret as the blob, so it is built in a SecretString as well.
  base::base64_append(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()), text);
  if (auto stored = secrets.store(SecretId::sync_keyring(), text); !stored) {
    return std::unexpected(keychain_error(secrets, stored.error()));
  }
  return {};
}

std::expected<RoundOutput, SyncError> sync_worker_run(sync::SyncStore& store, Secrets& secrets,
                                                      const CollectedRecords& collected,
                                                      const std::optional<std::vector<std::uint8_t>>& state_bytes,
                                                      bool agree_mass_delete, const sync::SystemSource& system) {
  // Loaded first, so that without a key ring the round ends before it reads or writes the store.
  auto ring = load_key_ring(secrets);
  if (!ring) return std::unexpected(ring.error());
  sync::SyncState state;
  if (state_bytes) {
    auto decoded = sync::decode_sync_state(
        std::string_view(reinterpret_cast<const char*>(state_bytes->data()), state_bytes->size()));
    // A state that cannot be decoded ends the round. It is not taken for a first round, which
    // would give this computer a new device id.
    if (!decoded) return std::unexpected(store_error(decoded.error()));
    state = std::move(*decoded);
  } else {
    // No saved state means a first round: the device gets its id here, and the rest of the state
    // keeps its defaults.
    auto device = sync::new_device_id(system);
    if (!device) return std::unexpected(store_error(device.error()));
    state.device = std::move(*device);
  }
  std::vector<sync::SecretMark> absent;
  // Reads the secrets from the keychain as well and notes in absent the ones that were looked up
  // but not found.
  const sync::LocalRecords local = gather_local_records(collected, secrets, state, &absent);
  auto outcome =
      sync::run_sync_merge(sync::MergeInput{store, *ring, state, local, true, agree_mass_delete, false, system});
  if (!outcome) return std::unexpected(store_error(outcome.error()));
  RoundOutput output{std::move(*outcome), std::move(*ring), std::move(absent)};
  // The merge may come back with a newer key ring. It replaces the loaded one and is cleared from
  // the outcome, so that the caller finds the current ring in one place only.
  if (output.outcome.new_key_ring) {
    output.key_ring = std::move(*output.outcome.new_key_ring);
    output.outcome.new_key_ring.reset();
    (void)save_key_ring(secrets, output.key_ring);  // the round goes on with the ring in memory
  }
  if (output.outcome.own_file_rewritten) {
    // Another computer writes under this device id (a copied data folder): take a new one.
    auto device = sync::new_device_id(system);
    if (!device) return std::unexpected(store_error(device.error()));
    output.outcome.state.device = std::move(*device);
    // Goes together with the new id: the next round must not carry over what was kept under the
    // old one.
    output.outcome.state.own.reset();
  }
  return output;
}

std::expected<void, SyncError> sync_worker_setup(sync::SyncStore& store, Secrets& secrets, std::string_view password,
                                                 const sync::KdfParams& kdf, const sync::SystemSource& system) {
  // The vault is created before the ring is saved, so a keychain error returned from here leaves a
  // vault in the store.
  auto ring = sync::create_vault(store, password, kdf, system);
  if (!ring) return std::unexpected(store_error(ring.error()));
  return save_key_ring(secrets, *ring);
}

std::expected<void, SyncError> sync_worker_unlock(sync::SyncStore& store, Secrets& secrets, std::string_view password) {
  // The password is used only to get the ring out of the vault. What is saved is the ring, so
  // later rounds do not ask for the password.
  auto ring = sync::unlock_vault(store, password);
  if (!ring) return std::unexpected(store_error(ring.error()));
  return save_key_ring(secrets, *ring);
}

std::expected<void, SyncError> sync_worker_change_password(sync::SyncStore& store, Secrets& secrets,
                                                           std::string_view new_password, const sync::KdfParams& kdf,
                                                           const sync::SystemSource& system) {
  auto held = load_key_ring(secrets);
  if (!held) return std::unexpected(held.error());
  auto changed = sync::change_vault_password(store, *held, new_password, kdf, system);
  if (!changed) return std::unexpected(store_error(changed.error()));
  // Saved before the next step, because the store already uses the new password. If adding the
  // data key fails, the keychain still holds the ring that matches the store.
  if (auto saved = save_key_ring(secrets, *changed); !saved) return saved;
  // A new data key, so that a device holding only the old password key reads nothing new.
  auto rotated = sync::add_data_key(store, *changed, system);
  // An error from here on comes after the password has been changed, so it does not mean that the
  // old password still applies.
  if (!rotated) return std::unexpected(store_error(rotated.error()));
  return save_key_ring(secrets, *rotated);
}

std::expected<std::string, SyncError> sync_worker_setup_code(sync::SyncStore& store, Secrets& secrets,
                                                             const sync::SyncLocation& location,
                                                             const sync::SystemSource& system) {
  // The code passes on a location together with its login. A folder has no login, so it ends with
  // the same error as a remote location without a saved one.
  if (!is_remote(location)) return std::unexpected(error::NoLogin{});
  auto login = read_entry(secrets, SecretId::sync_login());
  if (!login) return std::unexpected(login.error());
  if (!*login) return std::unexpected(error::NoLogin{});
  auto ring = load_key_ring(secrets);
  if (!ring) return std::unexpected(ring.error());
  // Holds the login in readable form, so it stays in a SecretString; the call below only looks at
  // its bytes and does not take them over.
  const base::SecretString json = code_in_json(location, (*login)->view());
  auto code = sync::make_setup_code(store, *ring,
                                    std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), system);
  if (!code) return std::unexpected(store_error(code.error()));
  return std::move(*code);
}

// Tries in turn the operations a sync needs: list, write, read and remove. The probe is written
// without any condition, so an existing file of that name is overwritten and then removed; the
// name must be one that nothing else uses.
std::expected<void, SyncError> check_sync_store(sync::SyncStore& store, std::string_view probe_name) {
  static constexpr std::string_view kProbe = "korvane";
  if (auto listed = store.list("korvane-sync"); !listed) return std::unexpected(store_error(listed.error()));
  const std::string path = "korvane-sync/" + std::string(probe_name);
  if (auto written = store.write(path, std::string(kProbe), sync::write_condition::Any{}); !written) {
    return std::unexpected(store_error(written.error()));
  }
  // The limit of 64 bytes is ample for the 7-byte probe.
  auto read = store.read(path, 64);
  // Removed before the read is judged, so that a failed or wrong read does not leave the probe
  // behind. If both calls failed, the read error is the one reported.
  auto removed = store.remove(path);
  if (!read) return std::unexpected(store_error(read.error()));
  if (!removed) return std::unexpected(store_error(removed.error()));
  // Catches a store that accepts each call but gives back other content than it was given.
  if (read->bytes != kProbe) {
    return std::unexpected(store_error(sync::SyncFormatError::io("what was read is not what was written")));
  }
  return {};
}

}  // namespace korvane::hosts::sync_worker
