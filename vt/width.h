#pragma once

#include <cstdint>

namespace korvane::vt {

// Columns a character takes in the grid: 0 (combining, zero-width), 1 or 2 (East Asian wide and
// full-width, emoji presentation). Controls are not asked about. From ICU, tabulated once.
int char_width(char32_t c);

}  // namespace korvane::vt
