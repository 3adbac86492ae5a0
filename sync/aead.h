#pragma once

// XChaCha20-Poly1305 (IETF) as the sync seals with it: a 32-byte key, a 24-byte nonce and
// the 16-byte tag after the ciphertext.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/secure.h"
#include "sync/secret_key.h"

namespace korvane::sync {

inline constexpr std::size_t kNonceSize = 24;
inline constexpr std::size_t kTagSize = 16;
using Nonce = std::array<std::uint8_t, kNonceSize>;

// The bytes of a text, as the cipher takes them.
inline std::span<const std::uint8_t> byte_span(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Appends the ciphertext and tag of `plain` to `out`; false only if the cipher fails.
bool aead_seal(const Key32& key, const Nonce& nonce, std::span<const std::uint8_t> aad,
               std::span<const std::uint8_t> plain, base::SecretBytes& out);
// The plaintext, or none when the tag does not verify.
std::optional<base::SecretBytes> aead_open(const Key32& key, std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed);

}  // namespace korvane::sync
