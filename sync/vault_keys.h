#pragma once

// The vault's cryptography. The sync password, in Unicode form C, becomes the 32-byte
// password key by Argon2id with the vault's salt and costs; each 32-byte data key is sealed
// under it by XChaCha20-Poly1305, bound by its associated data
//
//   "korvane-sync key" (16 bytes) | vault id (16) | generation (u32 BE)
//
// to its vault and its generation, so a key moved to another vault or renumbered no
// longer opens. Every working copy of a key or a password is wiped.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string_view>

#include "base/secure.h"
#include "sync/key_ring.h"
#include "sync/system_source.h"
#include "sync/vault_file.h"

namespace korvane::sync {

inline constexpr std::string_view kKeyWrapLabel = "korvane-sync key";

struct KdfParams {
  std::uint32_t memory_kib = 65536;
  std::uint32_t passes = 3;
  std::uint32_t parallelism = 1;
  bool operator==(const KdfParams&) const = default;
};

using Salt = std::array<std::uint8_t, 16>;

struct VaultKdf {
  KdfParams params;
  Salt salt{};
};

// `bad_vault` for another algorithm or version, a salt that is not 16 bytes of hex, or costs
// out of bounds.
std::expected<VaultKdf, SyncFormatError> vault_kdf_params(const VaultFile& file);
// At most 256 MiB, 1 to 10 passes, 1 to 4 lanes and at least 8 KiB a lane.
std::expected<KdfParams, SyncFormatError> check_kdf_params(const KdfParams& params);
std::expected<Key32, SyncFormatError> derive_password_key(std::string_view password, const Salt& salt,
                                                          const KdfParams& params);
KdfFile new_kdf_file(const KdfParams& params, const Salt& salt);
std::expected<VaultId, SyncFormatError> decode_vault_id(std::string_view text);

std::array<std::uint8_t, 36> key_wrap_aad(const VaultId& vault_id, std::uint32_t generation);
std::expected<WrappedKey, SyncFormatError> wrap_data_key(const Key32& password_key, const VaultId& vault_id,
                                                         std::uint32_t generation, const Key32& data_key,
                                                         const SystemSource& source);

using DataKeys = std::map<std::uint32_t, Key32>;
// The vault's data keys, none when the password key does not open its first key (the
// caller tells what that means: a wrong password, or one changed elsewhere), or
// `bad_vault` when a later key does not open or the current one is missing.
std::expected<std::optional<DataKeys>, SyncFormatError> unwrap_data_keys(const VaultFile& file, const VaultId& vault_id,
                                                                         const Key32& password_key);

}  // namespace korvane::sync
