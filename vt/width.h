#pragma once

#include <cstdint>

namespace korvane::vt {

// Columns a character takes in the grid: 0 (combining, zero-width), 1 or 2 (East Asian wide and
// full-width, emoji presentation). Controls are not asked about. From ICU, tabulated once.
int char_width(char32_t c);

// The table behind char_width: two bits per character below 0x110000, for callers that look up
// many characters in a row.
const uint8_t* char_width_table();
inline int char_width_from(const uint8_t* table, char32_t c) {
  if (c < 0x300 || c >= 0x110000) return 1;
  return (table[c / 4] >> (2 * (c % 4))) & 3;
}

}  // namespace korvane::vt
