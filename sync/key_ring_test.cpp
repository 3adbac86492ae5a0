/*
 * Checks the key ring's blob: its exact bytes, which keys encoding keeps, which blobs decoding
 * refuses and how it treats a repeated generation. ring_with fills each data key with its own
 * generation number, so a key stored under the wrong generation shows up in a comparison.
 */
#include "sync/key_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::sync {
namespace {

Key32 key_of(std::uint8_t fill) {
  Key32 key;
  key.bytes.fill(fill);
  return key;
}

SyncKeyRing ring_with(std::uint32_t first, std::uint32_t last, std::uint32_t current) {
  SyncKeyRing ring;
  ring.password_key = key_of(0xaa);
  ring.vault_id.fill(0x11);
  for (std::uint32_t g = first; g <= last; ++g) ring.keys.emplace(g, key_of(static_cast<std::uint8_t>(g)));
  ring.current = current;
  return ring;
}

std::vector<std::uint32_t> generations_in(const base::SecretBytes& blob) {
  const auto ring = decode_key_ring(blob);
  EXPECT_TRUE(ring);
  std::vector<std::uint32_t> out;
  for (const auto& [g, key] : ring->keys) out.push_back(g);
  return out;
}

TEST(KeyRingTest, TheBlobLayoutIsFrozen) {
  const auto blob = encode_key_ring(ring_with(1, 1, 1));
  ASSERT_EQ(blob.size(), 96u);
  std::vector<std::uint8_t> expected = {'Q', 'Y', 'K', '1'};
  expected.reserve(96);  // whole at once: GCC 12 at -O3 takes the growing inserts for an overflow
  expected.insert(expected.end(), 16, 0x11);
  expected.insert(expected.end(), 32, 0xaa);
  // Three big-endian numbers of four bytes: current 1, count 1 and the entry's generation 1.
  for (std::uint8_t b : {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}) expected.push_back(b);
  expected.insert(expected.end(), 32, 0x01);
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.end()), expected);
  const auto back = decode_key_ring(blob);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, ring_with(1, 1, 1));
}

TEST(KeyRingTest, KeepsTheCurrentKeyAndTheSevenHighestOthers) {
  EXPECT_EQ(generations_in(encode_key_ring(ring_with(1, 10, 10))),
            (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  // With 4 current, the seven highest others are 10, 9, 8, 7, 6, 5 and 3; adding 4 gives 3 to 10
  // again.
  EXPECT_EQ(generations_in(encode_key_ring(ring_with(1, 10, 4))),
            (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  // The lowest key is current and joins the seven others, 10 down to 4, so 2 and 3 are dropped.
  EXPECT_EQ(generations_in(encode_key_ring(ring_with(1, 10, 1))),
            (std::vector<std::uint32_t>{1, 4, 5, 6, 7, 8, 9, 10}));
  const auto eight = ring_with(3, 10, 7);
  EXPECT_EQ(*decode_key_ring(encode_key_ring(eight)), eight);
}

TEST(KeyRingTest, MalformedBlobsAreNotAKeyring) {
  const auto good = encode_key_ring(ring_with(1, 1, 1));
  auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
  // One byte short of the header, one byte short of the entry, and a header whose counted entry
  // does not follow.
  std::vector<std::vector<std::uint8_t>> bad = {cut(59), cut(95), cut(60)};
  auto longer = cut(96);
  longer.push_back(0);
  bad.push_back(longer);
  auto magic = cut(96);
  magic[3] = '2';
  bad.push_back(magic);
  auto no_count = cut(60);
  // Byte 59 is the low byte of the count: with no entries, the current key is missing.
  no_count[59] = 0;
  bad.push_back(no_count);
  auto other_current = cut(96);
  // Byte 55 is the low byte of current, which now names generation 2 while the blob holds only 1.
  other_current[55] = 2;
  bad.push_back(other_current);
  for (const auto& blob : bad) {
    const auto ring = decode_key_ring(blob);
    ASSERT_FALSE(ring);
    EXPECT_EQ(ring.error(), SyncFormatError::with_reason(SyncErrorCase::state_unreadable, "not a keyring"));
  }
}

TEST(KeyRingTest, ARepeatedGenerationKeepsTheLaterKey) {
  auto blob = encode_key_ring(ring_with(1, 2, 2));
  // Renumber the first entry as the second.
  blob[60 + 3] = 2;
  const auto ring = decode_key_ring(blob);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->keys.size(), 1u);
  EXPECT_EQ(ring->keys.at(2), key_of(2));
}

}  // namespace
}  // namespace korvane::sync
