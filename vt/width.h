#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::vt {

namespace width_detail {
inline constexpr size_t kBlockChars = 256;
inline constexpr size_t kBlockBytes = kBlockChars / 4;  // 2 bits per character
inline constexpr size_t kBlockCount = 0x110000 / kBlockChars;
// Generated at build time (tools/width_table_gen.cpp): the number of each block, and the blocks.
// Aligned so that they can be read a 32-bit word at a time.
alignas(64) extern const uint8_t kBlockIndex[kBlockCount];
alignas(64) extern const uint8_t kBlocks[][kBlockBytes];
}  // namespace width_detail

// Columns a character takes in the grid: 0 (combining, zero-width), 1 or 2 (East Asian wide and
// full-width, emoji presentation), from ICU. Controls are not asked about; below U+0300 it is 1.
inline int char_width(char32_t c) {
  using namespace width_detail;
  if (c >= 0x110000) return 1;
  const uint8_t* block = kBlocks[kBlockIndex[c / kBlockChars]];
  return (block[(c % kBlockChars) / 4] >> (2 * (c % 4))) & 3;
}

// char_width() of each of the `n` characters from `s`, into `widths`, eight at a time where the
// processor has AVX2. A width of 0 comes out as `zero`, which lets a caller that lays characters
// out make a zero width stop a run the way a lack of room does.
void char_widths(const char32_t* s, size_t n, int* widths, int zero = 0);

}  // namespace korvane::vt
