#pragma once

// What a computer holds for a vault once it has joined: the password key (so that keys
// other devices add later open without asking for the password again), the vault id, the
// data keys by generation and the generation new data is sealed with. At rest it is one
// blob in the system keychain:
//
//   "QYK1" | vault id (16) | password key (32) | current (u32 BE) | n (u32 BE) | n x (generation u32 BE, key 32)
//
// The blob keeps the current key and the seven highest others; an older one is reloaded
// from the vault when a file needs it. Keys are wiped when the ring goes.

#include <cstdint>
#include <expected>
#include <map>
#include <span>

#include "base/secure.h"
#include "sync/secret_key.h"
#include "sync/sync_error.h"

namespace korvane::sync {

struct SyncKeyRing {
  Key32 password_key;
  VaultId vault_id{};
  std::map<std::uint32_t, Key32> keys;  // holds `current`
  std::uint32_t current = 0;

  const Key32* key(std::uint32_t generation) const;
  bool operator==(const SyncKeyRing&) const = default;
};

base::SecretBytes encode_key_ring(const SyncKeyRing& ring);
// `state_unreadable` "not a keyring" for any blob that is not exactly one ring.
std::expected<SyncKeyRing, SyncFormatError> decode_key_ring(std::span<const std::uint8_t> blob);

}  // namespace korvane::sync
