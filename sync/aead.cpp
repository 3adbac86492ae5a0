/*
 * Wraps libsodium's XChaCha20-Poly1305 for buffers that hold secrets. Sealing appends to what the
 * caller already has in the buffer, and opening returns a new buffer. The same key, nonce and
 * additional data must be given to both, or the tag does not verify.
 */
#include "sync/aead.h"

#include <sodium.h>

namespace korvane::sync {

bool aead_seal(const Key32& key, const Nonce& nonce, std::span<const std::uint8_t> aad,
               std::span<const std::uint8_t> plain, base::SecretBytes& out) {
  const std::size_t start = out.size();
  // This can move the storage of `out`, so `plain` and `aad` must not point into it.
  out.resize(start + plain.size() + kTagSize);
  unsigned long long length = 0;
  const int result =
      crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + start, &length, plain.data(), plain.size(), aad.data(),
                                                 aad.size(), nullptr, nonce.data(), key.data());
  if (result != 0) {
    out.resize(start);
    return false;
  }
  return true;
}

std::optional<base::SecretBytes> aead_open(const Key32& key, std::span<const std::uint8_t> nonce,
                                           std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed) {
  // The size check keeps the subtraction below from wrapping; 16 sealed bytes are a bare tag and
  // open to an empty plaintext.
  if (nonce.size() != kNonceSize || sealed.size() < kTagSize) return std::nullopt;
  base::SecretBytes plain(sealed.size() - kTagSize);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, sealed.data(), sealed.size(),
                                                 aad.data(), aad.size(), nonce.data(), key.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(static_cast<std::size_t>(length));
  return plain;
}

}  // namespace korvane::sync
