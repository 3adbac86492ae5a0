/*
 * Pins down how broken UTF-8 is cut into replacements, counted and treated beside white space. The
 * expected values are written as raw bytes, so they do not depend on the encoder under test.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace korvane::base {
namespace {

constexpr std::string_view kR = "\xEF\xBF\xBD";

// The UTF-8 form of U+FFFD, n times: one for each invalid run a case expects.
std::string r(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += kR;
  return out;
}

TEST(Utf8, LossyReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string_view bytes;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF\xFE", r(2)},         // two stray bytes
      {"a\xE2\x82", "a" + r(1)},  // a cut three-byte sequence is one
      {"\xE2\x82"
       "b",
       r(1) + "b"},
      {"\xF0\x9F\x98", r(1)},      // a cut four-byte sequence is one
      {"\xC0\xAF", r(2)},          // overlong lead starts nothing
      {"\xE0\x80\xAF", r(3)},      // overlong three-byte form
      {"\xED\xA0\x80", r(3)},      // surrogate
      {"\xF4\x90\x80\x80", r(4)},  // past U+10FFFF
      {"\x80\x80", r(2)},          // lone continuations
      {"\xE2\x28\xA1", r(1) + "(" + r(1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.expected) << testing::PrintToString(std::string(c.bytes));
    // Lossy decoding changes a text exactly when it is ill-formed, so the same table also checks
    // the validator.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.expected == c.bytes);
  }
}

TEST(Utf8, EncodesEachLength) {
  std::string out;
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) append_utf8(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  std::size_t pos = 0;
  // Each call moves `pos` past one character, so the order must match the one they were written
  // in.
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) EXPECT_EQ(decode_utf8(out, pos), c);
  EXPECT_EQ(pos, out.size());
}

TEST(Utf8, CountsCharactersAndBrokenBytes) {
  EXPECT_EQ(count_chars("caf\xC3\xA9"), 4u);
  // The two bytes of the cut sequence count one each, while the lossy case above makes them a
  // single replacement.
  EXPECT_EQ(count_chars("a\xE2\x82"), 3u);
}

TEST(UnicodeWhite, TrimsAndSplitsBeyondAscii) {
  // The no-break space splits words but stays inside the trimmed text, since trimming touches only
  // the ends.
  const std::string text = "\xE3\x80\x80 \tone\xC2\xA0two \xE2\x80\xA8";  // U+3000 ... U+00A0 ... U+2028
  EXPECT_EQ(trim_unicode_white(text), "one\xC2\xA0two");
  EXPECT_EQ(trim_unicode_white(text, true, false), "one\xC2\xA0two \xE2\x80\xA8");
  EXPECT_EQ(trim_unicode_white(text, false, true), "\xE3\x80\x80 \tone\xC2\xA0two");
  EXPECT_EQ(split_unicode_white(text), (std::vector<std::string_view>{"one", "two"}));
  EXPECT_TRUE(is_blank(" \xE2\x80\x83\n"));
  // A stray byte decodes to U+FFFD, which is not white space, so the text is not blank.
  EXPECT_FALSE(is_blank(" \xFF "));
  EXPECT_EQ(trim_unicode_white(" \xFF "), "\xFF");
  EXPECT_EQ(trim_unicode_white("\xC2\x85"
                               "x\xC2"),
            "x\xC2");  // U+0085 is white, a cut byte is not
}

}  // namespace
}  // namespace korvane::base
