#pragma once

// What the program does with a vault. Each operation reads vault.json afresh, writes it at
// most once, as its last step, and only under a precondition, so a failed operation leaves
// the file as it was; two devices are kept apart by those preconditions, not by locks.
//
// - `create_vault` loses to a vault that appeared first (`vault_exists`).
// - `unlock_vault` takes a typed password: a key that does not open is `wrong_password`.
// - The others take the held ring: another vault id is `vault_replaced` (sync was reset
//   elsewhere), a password key that no longer opens is `needs_password`.
// - `add_data_key` tries three times, and stops adding when another device already moved
//   the current generation on, so two devices adding at once make one generation.

#include <expected>
#include <optional>
#include <string_view>

#include "sync/key_ring.h"
#include "sync/sync_store.h"
#include "sync/system_source.h"
#include "sync/vault_keys.h"

namespace korvane::sync {

// None when the location holds no vault.
std::expected<std::optional<KdfParams>, SyncFormatError> check_vault(SyncStore& store);
std::expected<SyncKeyRing, SyncFormatError> create_vault(SyncStore& store, std::string_view password,
                                                         const KdfParams& params, const SystemSource& source);
std::expected<SyncKeyRing, SyncFormatError> unlock_vault(SyncStore& store, std::string_view password);
std::expected<SyncKeyRing, SyncFormatError> load_vault_keys(SyncStore& store, const SyncKeyRing& held);
std::expected<SyncKeyRing, SyncFormatError> change_vault_password(SyncStore& store, const SyncKeyRing& held,
                                                                  std::string_view new_password,
                                                                  const KdfParams& params, const SystemSource& source);
std::expected<SyncKeyRing, SyncFormatError> add_data_key(SyncStore& store, const SyncKeyRing& held,
                                                         const SystemSource& source);

}  // namespace korvane::sync
