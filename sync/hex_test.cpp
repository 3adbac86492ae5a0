/*
 * Pins the hex form, the texts the decoder refuses, and the exact ids derived from given fields.
 */
#include "sync/hex.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::sync {
namespace {

TEST(SyncHexTest, EncodesLowerCaseAndDecodesOnlyLowerCase) {
  const std::vector<std::uint8_t> bytes = {0x00, 0xab, 0xff};
  EXPECT_EQ(hex_encode(bytes), "00abff");
  const auto decoded = hex_decode("00abff");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::vector<std::uint8_t>(decoded->begin(), decoded->end()), bytes);
  for (std::string_view bad : {"00ABFF", "0", "0g", "abc", " 0"}) EXPECT_FALSE(hex_decode(bad)) << bad;
  // Empty text is a success with no bytes, unlike the refused texts above.
  ASSERT_TRUE(hex_decode(""));
  EXPECT_TRUE(hex_decode("")->empty());
}

// Every device must derive the same ids, so the digests are frozen.
TEST(SyncHexTest, DerivedIdsAreFrozen) {
  EXPECT_EQ(derive_id("abc", "def", 22), "d0e334f55fa7a5879fe6f7e871b729ef");
  EXPECT_EQ(derive_id("abc", "def", 0), "9661affb4a8d6eacaa5df13d8068689b");
  EXPECT_EQ(derive_pair_id("abc", "def"), "516a5e926ce20c5f4d80f00e1a01abdf");
  // With both parts empty the hash still covers one zero byte, the separator.
  EXPECT_EQ(derive_pair_id("", ""), "6e340b9cffb37a989ca544e6bb780a2c");
  // Without the separator both sides would hash "abc".
  EXPECT_NE(derive_pair_id("ab", "c"), derive_pair_id("a", "bc"));
}

}  // namespace
}  // namespace korvane::sync
