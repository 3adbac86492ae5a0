/*
 * Seals plain bytes into one string and opens such a string again, telling refusals apart by case.
 * Both directions build their associated data with `envelope_context`, so they must keep giving it
 * the same header bytes and context. Opening goes from header checks to the key lookup and last to
 * the cipher, and gives no plain bytes unless the tag verifies. The offsets it reads (4, 5, 21, 25
 * and 49) mirror the order in which sealing appends the fields.
 */
#include "sync/envelope.h"

#include <algorithm>
#include <string_view>

#include "base/try.h"
#include "sync/aead.h"

namespace korvane::sync {

namespace {

constexpr std::string_view kEnvelopeMagic = "QYNC";
constexpr std::uint8_t kEnvelopeVersion = 1;

std::uint32_t read_u32_be(std::span<const std::uint8_t> at) {
  // `at` must hold at least four bytes. Widening before the shift keeps a first byte of 0x80 or
  // more out of a signed int's sign bit.
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

}  // namespace

base::SecretBytes envelope_context(std::span<const std::uint8_t> header, std::span<const std::uint8_t> context) {
  base::SecretBytes aad(header.begin(), header.end());
  aad.insert(aad.end(), context.begin(), context.end());
  return aad;
}

std::expected<std::string, SyncFormatError> seal_envelope(const SyncKeyRing& ring,
                                                          std::span<const std::uint8_t> context,
                                                          std::span<const std::uint8_t> plain,
                                                          const SystemSource& source) {
  const Key32* key = ring.key(ring.current);
  if (key == nullptr) return std::unexpected(SyncFormatError::plain(SyncErrorCase::random));
  Nonce nonce{};
  KORVANE_TRY_VOID(source.fill_random(nonce));
  base::SecretBytes sealed;
  sealed.reserve(kEnvelopeHeaderSize + plain.size() + kTagSize);
  sealed.insert(sealed.end(), kEnvelopeMagic.begin(), kEnvelopeMagic.end());
  sealed.push_back(kEnvelopeVersion);
  sealed.insert(sealed.end(), ring.vault_id.begin(), ring.vault_id.end());
  for (int shift : {24, 16, 8, 0}) sealed.push_back(static_cast<std::uint8_t>(ring.current >> shift));
  sealed.insert(sealed.end(), nonce.begin(), nonce.end());
  // Must be built while `sealed` holds just the 49 header bytes: `aead_seal` then appends
  // ciphertext and tag to the same buffer.
  const auto aad = envelope_context(sealed, context);
  if (!aead_seal(*key, nonce, aad, plain, sealed))
    return std::unexpected(SyncFormatError::plain(SyncErrorCase::random));
  // The envelope is ciphertext: it may leave the wiped buffer.
  return std::string(sealed.begin(), sealed.end());
}

std::expected<base::SecretBytes, EnvelopeError> open_envelope(std::span<const std::uint8_t> envelope,
                                                              std::span<const std::uint8_t> context,
                                                              const SyncKeyRing& ring) {
  // The bound is 49 + 16 - 1 = 64, so the shortest envelope accepted has 65 bytes: an empty text
  // and its tag. It also keeps the fixed offsets below in range.
  if (envelope.size() <= kEnvelopeHeaderSize + kTagSize - 1 ||
      !std::equal(kEnvelopeMagic.begin(), kEnvelopeMagic.end(), envelope.begin())) {
    return std::unexpected(envelope_error::NotEnvelope{});
  }
  const std::uint8_t version = envelope[4];
  if (version == 0) return std::unexpected(envelope_error::NotEnvelope{});
  // Decided before the vault and generation are looked at, since another version may lay them out
  // differently.
  if (version != kEnvelopeVersion) return std::unexpected(envelope_error::UnknownVersion{version});
  if (!std::equal(ring.vault_id.begin(), ring.vault_id.end(), envelope.begin() + 5)) {
    return std::unexpected(envelope_error::OtherVault{});
  }
  const std::uint32_t generation = read_u32_be(envelope.subspan(21));
  const Key32* key = ring.key(generation);
  if (key == nullptr) return std::unexpected(envelope_error::UnknownGeneration{generation});
  const auto aad = envelope_context(envelope.first(kEnvelopeHeaderSize), context);
  auto plain = aead_open(*key, envelope.subspan(25, kNonceSize), aad, envelope.subspan(kEnvelopeHeaderSize));
  if (!plain) return std::unexpected(envelope_error::DoesNotOpen{});
  return std::move(*plain);
}

}  // namespace korvane::sync
