/*
 * Checks the digest helpers against fixed results, and the streaming hash against the one-shot
 * one.
 */
#include "base/digest.h"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

TEST(Digest, Sha256HexOfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The prefix counts bytes, not digits: 8 bytes give 16 hex digits.
  EXPECT_EQ(sha256_hex("abc", 8), "ba7816bf8f01cfea");
}

TEST(Digest, Sha256InPiecesIsTheWhole) {
  const std::string text(200000, 'k');
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  Sha256Stream pieces;
  // An empty piece must leave the hash unchanged; the next two split the text into 7 and 199993
  // bytes.
  pieces.update({bytes, 0});
  pieces.update({bytes, 7});
  pieces.update({bytes + 7, text.size() - 7});
  EXPECT_EQ(pieces.finish(), sha256(text));
}

TEST(Digest, HexKeepsLeadingZeros) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hex_lower(bytes), "000fa0ff");
}

}  // namespace
}  // namespace korvane::base
