#include "vt/width.h"

#include <unicode/uchar.h>

#include <array>
#include <memory>

namespace korvane::vt {
namespace {

constexpr char32_t kLimit = 0x110000;

int icu_width(char32_t c) {
  UChar32 u = UChar32(c);
  if (c == 0x00ad) return 1;  // soft hyphen shows
  if (c == 0x200b || (c >= 0x1160 && c <= 0x11ff) || (c >= 0xd7b0 && c <= 0xd7ff)) return 0;
  int8_t type = u_charType(u);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  int eaw = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  if (u_hasBinaryProperty(u, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}

// Two bits per character.
struct WidthTable {
  std::unique_ptr<uint8_t[]> bits{new uint8_t[kLimit / 4]};
  WidthTable() {
    for (char32_t base = 0; base < kLimit; base += 4) {
      uint8_t v = 0;
      for (int k = 0; k < 4; ++k) v |= uint8_t(icu_width(base + char32_t(k)) << (2 * k));
      bits[base / 4] = v;
    }
  }
};

const WidthTable& table() {
  static const WidthTable t;
  return t;
}

}  // namespace

const uint8_t* char_width_table() { return table().bits.get(); }

int char_width(char32_t c) {
  if (c < 0x300) return 1;
  if (c >= kLimit) return 1;
  return (table().bits[c / 4] >> (2 * (c % 4))) & 3;
}

}  // namespace korvane::vt
