#pragma once

// The sealed container of a device's file:
//
//   "QYNC" | version 1 | vault id (16) | generation (u32 BE) | nonce (24) | ciphertext | tag (16)
//
// XChaCha20-Poly1305 under the data key of that generation, with the 49 header bytes and
// then the caller's context (a device id) as associated data, so a changed header byte or a
// file moved under another context does not open. Sealing uses the ring's current
// generation and a fresh random nonce; opening takes any generation the ring holds.

#include <cstdint>
#include <expected>
#include <span>
#include <variant>

#include "base/secure.h"
#include "sync/key_ring.h"
#include "sync/system_source.h"

namespace korvane::sync {

inline constexpr std::size_t kEnvelopeHeaderSize = 49;

namespace envelope_error {
struct NotEnvelope {
  bool operator==(const NotEnvelope&) const = default;
};
struct UnknownVersion {
  std::uint8_t version = 0;
  bool operator==(const UnknownVersion&) const = default;
};
struct OtherVault {
  bool operator==(const OtherVault&) const = default;
};
struct UnknownGeneration {
  std::uint32_t generation = 0;
  bool operator==(const UnknownGeneration&) const = default;
};
struct DoesNotOpen {
  bool operator==(const DoesNotOpen&) const = default;
};
}  // namespace envelope_error
using EnvelopeError =
    std::variant<envelope_error::NotEnvelope, envelope_error::UnknownVersion, envelope_error::OtherVault,
                 envelope_error::UnknownGeneration, envelope_error::DoesNotOpen>;

std::expected<std::string, SyncFormatError> seal_envelope(const SyncKeyRing& ring,
                                                          std::span<const std::uint8_t> context,
                                                          std::span<const std::uint8_t> plain,
                                                          const SystemSource& source);
std::expected<base::SecretBytes, EnvelopeError> open_envelope(std::span<const std::uint8_t> envelope,
                                                              std::span<const std::uint8_t> context,
                                                              const SyncKeyRing& ring);
base::SecretBytes envelope_context(std::span<const std::uint8_t> header, std::span<const std::uint8_t> context);

}  // namespace korvane::sync
