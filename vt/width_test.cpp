#include <gtest/gtest.h>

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
      {U'a', 1},     {0x00ad, 1},  // soft hyphen
      {0x0301, 0},   {0x200b, 0},   {0x1160, 0},     // combining, zero width space, Hangul medial
      {0x4e2d, 2},   {0xff21, 2},   {0x1f600, 2},    // CJK, full width, emoji
      {0x2500, 1},   {0x10ffff, 1}, {0x110000, 1},   {0xffffffff, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(char_width(c.c), c.width) << std::hex << uint32_t(c.c);
}

}  // namespace
}  // namespace korvane::vt
