#pragma once

// "korvane-sync/v1/vault.json": the vault's id, how the sync password becomes the password
// key, and every data-key generation sealed under it. Never a key in the clear.
//
// Reading checks the shape only (the keys' contents are checked when opened); members a
// newer program added are kept in their object, in order, and written back after the known
// ones. The file is written indented by two spaces, members in a fixed order, and only
// under a precondition: `Absent` to create, `Matches` with the etag read to update.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "sync/json_shape.h"
#include "sync/sync_error.h"
#include "sync/sync_store.h"

namespace korvane::sync {

inline constexpr std::string_view kVaultPath = "korvane-sync/v1/vault.json";
inline constexpr std::uint32_t kVaultFormat = 1;

struct KdfFile {
  std::string algorithm;
  std::uint32_t version = 0;
  std::uint32_t memory_kib = 0;
  std::uint32_t passes = 0;
  std::uint32_t parallelism = 0;
  std::string salt;  // hex
  Json extra = Json::object();
  bool operator==(const KdfFile&) const = default;
};

struct WrappedKey {
  std::uint32_t generation = 0;
  std::string nonce;    // hex of 24 bytes
  std::string wrapped;  // hex of the sealed key and its tag
  Json extra = Json::object();
  bool operator==(const WrappedKey&) const = default;
};

struct VaultFile {
  std::uint32_t format = kVaultFormat;
  std::string vault_id;  // hex of 16 bytes
  KdfFile kdf;
  std::uint32_t current = 0;
  std::vector<WrappedKey> keys;
  Json extra = Json::object();
  bool operator==(const VaultFile&) const = default;
};

struct VaultRead {
  VaultFile file;
  std::string etag;
};

// The vault read from its bytes: `bad_vault` with the fault, `vault_too_new` for a later format.
std::expected<VaultFile, SyncFormatError> parse_vault_file(std::string_view bytes);
std::string vault_file_text(const VaultFile& file);

// `vault_missing` when the store has no vault; other store errors unchanged.
std::expected<VaultRead, SyncFormatError> read_vault_file(SyncStore& store);
std::expected<void, SyncFormatError> write_vault_file(SyncStore& store, const VaultFile& file,
                                                      const WriteCondition& condition);

}  // namespace korvane::sync
