/*
 * Checks the cipher against a published vector, then the envelope built on it: its exact bytes,
 * the error for each kind of damage, and the fresh nonce of each seal. The fixture holds one key
 * ring and one predictable random source, and its `seal` and `open` go through both, so a test
 * that changes `ring_` changes what later calls can open. Expected bytes are written out as hex,
 * so a change of format fails here even when sealing and opening still agree with each other.
 */
#include "sync/envelope.h"

#include <gtest/gtest.h>

#include "sync/aead.h"
#include "sync/hex.h"
#include "sync/testing/test_source.h"

namespace korvane::sync {
namespace {

std::vector<std::uint8_t> from_hex(std::string_view text) {
  const auto bytes = hex_decode(text);
  EXPECT_TRUE(bytes) << text;
  return {bytes->begin(), bytes->end()};
}

// The test vector of the XChaCha20-Poly1305 draft (section A.3.1).
TEST(AeadTest, SealsTheDraftsVector) {
  Key32 key;
  for (std::size_t i = 0; i < 32; ++i) key.bytes[i] = static_cast<std::uint8_t>(0x80 + i);
  Nonce nonce{};
  for (std::size_t i = 0; i < 24; ++i) nonce[i] = static_cast<std::uint8_t>(0x40 + i);
  const auto aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  const std::string_view plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
      "be it.";
  // Starts empty, so the hex below is ciphertext and tag alone: 114 bytes of text and 16 of tag.
  base::SecretBytes sealed;
  ASSERT_TRUE(aead_seal(key, nonce, aad, byte_span(plain), sealed));
  EXPECT_EQ(hex_encode(sealed),
            "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c"
            "54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768"
            "812f615c68b13b52ec0875924c1c7987947deafd8780acf49");
  const auto opened = aead_open(key, nonce, aad, sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), plain);
}

class EnvelopeTest : public ::testing::Test {
 protected:
  EnvelopeTest() {
    ring_.vault_id.fill(7);
    // Two generations with different keys, so that an envelope can name a generation the ring
    // holds and still be the wrong one for its ciphertext.
    for (std::uint32_t g : {1u, 2u}) ring_.keys[g].bytes.fill(static_cast<std::uint8_t>(g));
    ring_.current = 2;
  }
  std::string seal(std::string_view context, std::string_view plain) {
    auto sealed = seal_envelope(ring_, byte_span(context), byte_span(plain), source_);
    EXPECT_TRUE(sealed);
    return *sealed;
  }
  std::expected<base::SecretBytes, EnvelopeError> open(std::string_view envelope, std::string_view context) {
    return open_envelope(byte_span(envelope), byte_span(context), ring_);
  }
  SyncKeyRing ring_;
  testing::CountingSource source_;
};

TEST_F(EnvelopeTest, TheLayoutIsFrozen) {
  const std::string sealed = seal("dev", "");
  // 49 header bytes, no ciphertext and a 16-byte tag.
  ASSERT_EQ(sealed.size(), 65u);
  // In order: the magic and version 1, the vault id of sevens, generation 2 in big-endian, and the
  // nonce, which the counting source fills with 0, 1, 2 and so on.
  EXPECT_EQ(hex_encode(byte_span(sealed.substr(0, 49))),
            "51594e4301"
            "07070707070707070707070707070707"
            "00000002"
            "000102030405060708090a0b0c0d0e0f1011121314151617");
  const auto opened = open(sealed, "dev");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST_F(EnvelopeTest, EveryForeignOrChangedFileFailsByItsCase) {
  const std::string sealed = seal("a", "snapshot bytes");
  auto changed = [&](std::size_t at, std::uint8_t value) {
    std::string copy = sealed;
    copy[at] = static_cast<char>(value);
    return copy;
  };
  auto flipped = [&](std::size_t at) { return changed(at, static_cast<std::uint8_t>(sealed[at] ^ 1)); };
  struct Case {
    std::string envelope;
    std::string context;
    EnvelopeError expected;
  };
  // Wrong in two ways at once, to pin that the version is judged before the vault.
  std::string other_version_and_vault = changed(4, 2);
  other_version_and_vault[5] ^= 1;
  // 64 bytes is one short of the smallest envelope. Offset 24 is the low byte of the generation: 3
  // names a key the ring lacks, while 1 names one it holds, so that case gets as far as the cipher
  // and fails there. Offset 30 lies in the nonce and the last byte in the tag.
  const std::vector<Case> cases = {
      {sealed.substr(0, 64), "a", envelope_error::NotEnvelope{}},
      {changed(0, 'X'), "a", envelope_error::NotEnvelope{}},
      {changed(4, 0), "a", envelope_error::NotEnvelope{}},
      {other_version_and_vault, "a", envelope_error::UnknownVersion{2}},
      {flipped(5), "a", envelope_error::OtherVault{}},
      {changed(24, 3), "a", envelope_error::UnknownGeneration{3}},
      {changed(24, 1), "a", envelope_error::DoesNotOpen{}},
      {flipped(30), "a", envelope_error::DoesNotOpen{}},
      {flipped(sealed.size() - 1), "a", envelope_error::DoesNotOpen{}},
      {sealed, "b", envelope_error::DoesNotOpen{}},
  };
  for (const auto& c : cases) {
    const auto opened = open(c.envelope, c.context);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), c.expected) << c.envelope.size();
  }
  // A ring that gains the generation opens what it could not before.
  ring_.keys[3].bytes.fill(3);
  ring_.current = 3;
  const std::string third = seal("a", "x");
  // Only the ring changes from here on; `third` stays the same bytes, refused without the key and
  // opened once it is back.
  ring_.keys.erase(3);
  ring_.current = 2;
  EXPECT_EQ(open(third, "a").error(), EnvelopeError{envelope_error::UnknownGeneration{3}});
  ring_.keys[3].bytes.fill(3);
  EXPECT_TRUE(open(third, "a"));
}

TEST_F(EnvelopeTest, TwoSealsDifferAndBothOpen) {
  const std::string first = seal("a", "same"), second = seal("a", "same");
  // Key, context and text are equal, so the difference comes from the nonce.
  EXPECT_NE(first, second);
  for (const auto& sealed : {first, second}) {
    const auto opened = open(sealed, "a");
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), "same");
  }
  // The ring is complete here, so the error can only come from the failed random fill.
  EXPECT_EQ(seal_envelope(ring_, {}, {}, testing::FailingSource()).error().code, SyncErrorCase::random);
}

}  // namespace
}  // namespace korvane::sync
