/*
 * Carries out the vault operations by joining the vault file's reading and conditional writing
 * with the wrapping of data keys under a password key. Each operation that hands back a ring
 * builds it from the same parts: password key, vault id, opened data keys and current generation.
 * Operations that change the vault finish the new file in memory, write it last, and return a ring
 * only once the store has accepted it. Those starting from a held ring all go through
 * `open_with_held_key`.
 */
#include "sync/vault.h"

#include "base/try.h"
#include "sync/hex.h"

namespace korvane::sync {

namespace {

using Error = SyncFormatError;

template <std::size_t N>
std::expected<void, Error> fill(std::array<std::uint8_t, N>& out, const SystemSource& source) {
  return source.fill_random(out);
}

std::expected<Key32, Error> random_key(const SystemSource& source) {
  Key32 key;
  KORVANE_TRY_VOID(source.fill_random(key.bytes));
  return key;
}

// The vault as read, opened with the held password key.
struct OpenedVault {
  // Holds the etag of the very read whose keys were opened, so a later `Matches` write refers to
  // that version and no newer one.
  VaultRead read;
  DataKeys keys;
};

std::expected<OpenedVault, Error> open_with_held_key(SyncStore& store, const SyncKeyRing& held) {
  KORVANE_TRY(read, read_vault_file(store));
  KORVANE_TRY(vault_id, decode_vault_id(read.file.vault_id));
  // Compared before unwrapping, because the vault id is bound into every wrapped key: another
  // vault's keys would fail to open too and look like a changed password.
  if (vault_id != held.vault_id) return std::unexpected(Error::plain(SyncErrorCase::vault_replaced));
  KORVANE_TRY(keys, unwrap_data_keys(read.file, vault_id, held.password_key));
  // An empty result means the first key did not open under the held key. Damage found elsewhere in
  // the file has already returned as its own error.
  if (!keys) return std::unexpected(Error::plain(SyncErrorCase::needs_password));
  return OpenedVault{std::move(read), std::move(*keys)};
}

SyncKeyRing ring_of(const Key32& password_key, const VaultId& vault_id, DataKeys keys, std::uint32_t current) {
  return SyncKeyRing{password_key, vault_id, std::move(keys), current};
}

}  // namespace

std::expected<std::optional<KdfParams>, SyncFormatError> check_vault(SyncStore& store) {
  auto read = read_vault_file(store);
  if (!read) {
    // Only a missing file counts as "no vault". Any other store failure stays an error, so an
    // unreachable store is not taken for an empty one.
    if (read.error().code == SyncErrorCase::vault_missing) return std::optional<KdfParams>{};
    return std::unexpected(read.error());
  }
  KORVANE_TRY(kdf, vault_kdf_params(read->file));
  return std::optional<KdfParams>{kdf.params};
}

// Random bytes are drawn in a fixed order: vault id, salt, data key, then the nonce inside
// `wrap_data_key`. With a source counting up from 0 the id is bytes 0 to 15, the salt 16 to 31,
// the data key 32 to 63 and the nonce 64 to 87; reordering the draws changes the sealed bytes.
std::expected<SyncKeyRing, SyncFormatError> create_vault(SyncStore& store, std::string_view password,
                                                         const KdfParams& params, const SystemSource& source) {
  VaultId vault_id{};
  Salt salt{};
  KORVANE_TRY_VOID(fill(vault_id, source));
  KORVANE_TRY_VOID(fill(salt, source));
  KORVANE_TRY(password_key, derive_password_key(password, salt, params));
  KORVANE_TRY(data_key, random_key(source));
  KORVANE_TRY(wrapped, wrap_data_key(password_key, vault_id, 1, data_key, source));
  VaultFile file;
  file.vault_id = hex_encode(vault_id);
  file.kdf = new_kdf_file(params, salt);
  file.current = 1;
  file.keys.push_back(std::move(wrapped));
  if (auto written = write_vault_file(store, file, write_condition::Absent{}); !written) {
    // Under `Absent`, `changed` means a file was already there. The keys made above are dropped
    // and the existing vault stays.
    if (written.error().code == SyncErrorCase::changed) {
      return std::unexpected(Error::plain(SyncErrorCase::vault_exists));
    }
    return std::unexpected(written.error());
  }
  DataKeys keys;
  keys.emplace(1, data_key);
  return ring_of(password_key, vault_id, std::move(keys), 1);
}

std::expected<SyncKeyRing, SyncFormatError> unlock_vault(SyncStore& store, std::string_view password) {
  KORVANE_TRY(read, read_vault_file(store));
  KORVANE_TRY(kdf, vault_kdf_params(read.file));
  KORVANE_TRY(vault_id, decode_vault_id(read.file.vault_id));
  // Salt and costs come from the file, so the password gives the same key on every device,
  // whatever costs the creating device chose.
  KORVANE_TRY(password_key, derive_password_key(password, kdf.salt, kdf.params));
  KORVANE_TRY(keys, unwrap_data_keys(read.file, vault_id, password_key));
  if (!keys) return std::unexpected(Error::plain(SyncErrorCase::wrong_password));
  return ring_of(password_key, vault_id, std::move(*keys), read.file.current);
}

// Reuses the held password key without deriving it again, so generations added by other devices
// are picked up without the cost of Argon2.
std::expected<SyncKeyRing, SyncFormatError> load_vault_keys(SyncStore& store, const SyncKeyRing& held) {
  KORVANE_TRY(vault, open_with_held_key(store, held));
  return ring_of(held.password_key, held.vault_id, std::move(vault.keys), vault.read.file.current);
}

// Only the wrapping changes: vault id, data keys and current generation stay, so what was sealed
// under the data keys still opens. The fresh salt gives a new password key even for an unchanged
// password, so other devices holding the old one get `needs_password`.
std::expected<SyncKeyRing, SyncFormatError> change_vault_password(SyncStore& store, const SyncKeyRing& held,
                                                                  std::string_view new_password,
                                                                  const KdfParams& params, const SystemSource& source) {
  KORVANE_TRY(vault, open_with_held_key(store, held));
  Salt salt{};
  KORVANE_TRY_VOID(fill(salt, source));
  KORVANE_TRY(password_key, derive_password_key(new_password, salt, params));
  VaultFile file = vault.read.file;
  for (WrappedKey& entry : file.keys) {
    const auto opened = vault.keys.find(entry.generation);
    if (opened == vault.keys.end()) return std::unexpected(Error::bad_vault("a key does not open"));
    KORVANE_TRY(rewrapped, wrap_data_key(password_key, held.vault_id, entry.generation, opened->second, source));
    // `wrap_data_key` returns an entry with no extra members; without this move a newer program's
    // members would be lost when the entry is replaced.
    rewrapped.extra = std::move(entry.extra);
    entry = std::move(rewrapped);
  }
  file.kdf = new_kdf_file(params, salt);
  // Not retried: if another device wrote in between, `changed` goes to the caller instead of
  // overwriting, say, a generation just added.
  KORVANE_TRY_VOID(write_vault_file(store, file, write_condition::Matches{vault.read.etag}));
  return ring_of(password_key, held.vault_id, std::move(vault.keys), file.current);
}

std::expected<SyncKeyRing, SyncFormatError> add_data_key(SyncStore& store, const SyncKeyRing& held,
                                                         const SystemSource& source) {
  std::optional<std::uint32_t> first_current;
  for (int attempt = 0; attempt < 3; ++attempt) {
    KORVANE_TRY(vault, open_with_held_key(store, held));
    const std::uint32_t current = vault.read.file.current;
    // The baseline is what this call first read, not `held.current`, which may be older. If the
    // first read shows 3, the write is refused and the next read shows 4, the ring with 4 is
    // returned and nothing is added.
    if (!first_current) {
      first_current = current;
    } else if (current > *first_current) {
      return ring_of(held.password_key, held.vault_id, std::move(vault.keys), current);
    }
    // Generations are never reused: past the last number there is none to add.
    if (vault.keys.rbegin()->first == UINT32_MAX) {
      return std::unexpected(Error::bad_vault("no generation is left"));
    }
    // Counts on from the highest generation, not from the current one: with keys 1, 2 and 5 and
    // current 2, the new key is 6.
    const std::uint32_t generation = vault.keys.rbegin()->first + 1;
    KORVANE_TRY(data_key, random_key(source));
    KORVANE_TRY(wrapped, wrap_data_key(held.password_key, held.vault_id, generation, data_key, source));
    VaultFile file = std::move(vault.read.file);
    file.keys.push_back(std::move(wrapped));
    file.current = generation;
    auto written = write_vault_file(store, file, write_condition::Matches{vault.read.etag});
    if (written) {
      vault.keys.insert_or_assign(generation, data_key);
      return ring_of(held.password_key, held.vault_id, std::move(vault.keys), generation);
    }
    // Only a lost race is worth another round, which reads the file and its etag afresh.
    if (written.error().code != SyncErrorCase::changed) return std::unexpected(written.error());
  }
  return std::unexpected(Error::plain(SyncErrorCase::changed));
}

}  // namespace korvane::sync
