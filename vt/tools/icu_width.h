#pragma once

// The columns ICU gives a character: the source of the width table that the build generates
// (width_table_gen), and what its test checks the table against.

#include <unicode/uchar.h>

namespace korvane::vt {

inline int icu_width(char32_t c) {
  if (c < 0x300) return 1;  // Latin; controls never ask
  if (c >= 0x110000) return 1;
  UChar32 u = UChar32(c);
  if (c == 0x200b || (c >= 0x1160 && c <= 0x11ff) || (c >= 0xd7b0 && c <= 0xd7ff)) return 0;
  int8_t type = u_charType(u);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  int eaw = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  if (u_hasBinaryProperty(u, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}

}  // namespace korvane::vt
