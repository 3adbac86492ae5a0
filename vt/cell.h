#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vt/color.h"

namespace korvane::vt {

// The 16 flag bits of a cell.
namespace flags {
inline constexpr uint16_t kInverse = 0x0001;
inline constexpr uint16_t kBold = 0x0002;
inline constexpr uint16_t kItalic = 0x0004;
inline constexpr uint16_t kUnderline = 0x0008;
inline constexpr uint16_t kWrapline = 0x0010;
inline constexpr uint16_t kWideChar = 0x0020;
inline constexpr uint16_t kWideCharSpacer = 0x0040;
inline constexpr uint16_t kDim = 0x0080;
inline constexpr uint16_t kHidden = 0x0100;
inline constexpr uint16_t kStrikeout = 0x0200;
inline constexpr uint16_t kLeadingWideCharSpacer = 0x0400;
inline constexpr uint16_t kDoubleUnderline = 0x0800;
inline constexpr uint16_t kUndercurl = 0x1000;
inline constexpr uint16_t kDottedUnderline = 0x2000;
inline constexpr uint16_t kDashedUnderline = 0x4000;
// Kept by selective erase (DECSCA); not a mark that shows, and SGR leaves it alone.
inline constexpr uint16_t kProtected = 0x8000;

inline constexpr uint16_t kAnyUnderline =
    kUnderline | kDoubleUnderline | kUndercurl | kDottedUnderline | kDashedUnderline;
// Marks that come from SGR (the rest belong to the grid's layout).
inline constexpr uint16_t kStyle = kInverse | kBold | kItalic | kAnyUnderline | kDim | kHidden | kStrikeout;
inline constexpr uint16_t kSpacers = kWideCharSpacer | kLeadingWideCharSpacer;
}  // namespace flags

// An OSC 8 hyperlink. Cells of one link share the same object.
struct Hyperlink {
  std::string id;  // the program's id, or empty
  std::string uri;
};

// 16 bytes. `extra` is 0 or the 1-based index of the row's CellExtra for this cell.
struct Cell {
  char32_t ch = U' ';
  Color fg = Color::default_fg();
  Color bg = Color::default_bg();
  uint16_t flags = 0;
  uint16_t extra = 0;
};
static_assert(sizeof(Cell) == 16);

// Stands for "no underline colour of its own" (the underline takes the text colour). SGR 58 only
// sets indexed or direct colours, so this named slot never comes from the program.
inline constexpr Color kNoUnderlineColor = Color::default_fg();

// What only few cells have: combining characters, a hyperlink and an underline colour.
struct CellExtra {
  std::u32string zero_width;
  std::shared_ptr<const Hyperlink> link;
  Color underline = kNoUnderlineColor;
};

// Blank in the sense of "select all" and "plain text": a space or a tab in default colours without
// marks that show on a blank.
inline bool is_blank_cell(const Cell& c, bool has_zero_width) {
  constexpr uint16_t shows =
      flags::kInverse | flags::kAnyUnderline | flags::kStrikeout | flags::kWrapline | flags::kSpacers;
  return (c.ch == U' ' || c.ch == U'\t') && c.fg == Color::default_fg() && c.bg == Color::default_bg() &&
         (c.flags & shows) == 0 && !has_zero_width;
}

}  // namespace korvane::vt
