#include <gtest/gtest.h>

#include <vector>

#include "vt/tools/icu_width.h"
#include "vt/width.h"

namespace korvane::vt {
namespace {

// The table made at build time gives what ICU gives, for every character.
TEST(Width, TableAgreesWithIcuEverywhere) {
  int wrong = 0;
  for (char32_t c = 0; c < 0x110000 && wrong < 10; ++c) {
    if (char_width(c) != icu_width(c)) {
      ADD_FAILURE() << std::hex << "U+" << uint32_t(c) << ": " << char_width(c) << " vs " << icu_width(c);
      ++wrong;
    }
  }
  struct Case {
    char32_t c;
    int width;
  } cases[] = {
      {U'a', 1},   {0x00ad, 1},                  // soft hyphen
      {0x0301, 0}, {0x200b, 0},   {0x1160, 0},   // combining, zero width space, Hangul medial
      {0x4e2d, 2}, {0xff21, 2},   {0x1f600, 2},  // CJK, full width, emoji
      {0x2500, 1}, {0x10ffff, 1}, {0x110000, 1}, {0xffffffff, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(char_width(c.c), c.width) << std::hex << uint32_t(c.c);
}

// Widths looked up many at a time are those of one at a time, for every character, in batches
// of every length up to 17 so that the part after the last whole vector counts too; a zero width
// comes out as asked.
TEST(Width, BatchesAgreeWithOneByOne) {
  std::vector<char32_t> all;
  for (char32_t c = 0; c <= 0x110008; ++c) all.push_back(c);
  for (char32_t c : {0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu}) all.push_back(c);
  std::vector<int> widths(all.size());
  for (int zero : {0, 99}) {
    size_t wrong = 0;
    for (size_t at = 0, len = 0; at < all.size() && wrong < 10; at += len, len = len % 17 + 1) {
      const size_t n = std::min(len, all.size() - at);
      char_widths(all.data() + at, n, widths.data() + at, zero);
      for (size_t i = at; i < at + n; ++i) {
        const int want = char_width(all[i]) == 0 ? zero : char_width(all[i]);
        if (widths[i] != want) {
          ADD_FAILURE() << std::hex << "U+" << uint32_t(all[i]) << ": " << widths[i] << " vs " << want;
          ++wrong;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane::vt
