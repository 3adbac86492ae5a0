#pragma once

// A setup code lets another computer join without typing the location and its login:
// "korvane-sync:" and base64url (no padding) of
//
//   "QYNK" | version 1 | memory_kib, passes, parallelism (u32 BE each) | salt (16) | nonce (24)
//   | ciphertext | tag (16) | first 4 bytes of SHA-256 over all before
//
// sealed by XChaCha20-Poly1305 under HMAC-SHA256(password key, "korvane-sync setup code"),
// the 57 header bytes as associated data. Only the sync password opens it; the check
// catches a mistyped code before a costly key derivation. At most 4096 characters.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/secure.h"
#include "sync/aead.h"
#include "sync/key_ring.h"
#include "sync/sync_store.h"
#include "sync/system_source.h"
#include "sync/vault_keys.h"

namespace korvane::sync {

inline constexpr std::string_view kSetupCodeLabel = "korvane-sync setup code";
inline constexpr std::string_view kSetupCodePrefix = "korvane-sync:";
inline constexpr std::size_t kSetupCodeMaxText = 4096;
inline constexpr std::size_t kSetupCodeHeaderSize = 57;

struct SetupCodeParts {
  std::array<std::uint8_t, kSetupCodeHeaderSize> header{};
  std::vector<std::uint8_t> sealed;  // ciphertext and tag
  Salt salt{};
  Nonce nonce{};
  KdfParams params;
};

Key32 derive_setup_code_key(const Key32& password_key);
// Made only with the password key the vault has now: a stale ring gets `needs_password`.
std::expected<std::string, SyncFormatError> make_setup_code(SyncStore& store, const SyncKeyRing& ring,
                                                            std::span<const std::uint8_t> plain,
                                                            const SystemSource& source);
// White space anywhere is dropped, as a code pasted over several lines has it.
std::expected<SetupCodeParts, SyncFormatError> parse_setup_code(std::string_view text);
std::expected<base::SecretBytes, SyncFormatError> open_setup_code(std::string_view text, std::string_view password);

}  // namespace korvane::sync
