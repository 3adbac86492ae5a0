#pragma once

#include <optional>
#include <string>

#include "vt/point.h"

namespace korvane::vt {

class Terminal;

enum class SelectionKind : uint8_t { Simple, Block, Semantic, Lines };

struct SelectionAnchor {
  Point point;
  Side side = Side::Left;
};

// The cells a selection covers: start and end inclusive, in grid order; for a block the columns of
// start and end bound every row.
struct SelectionRange {
  Point start;
  Point end;
  bool is_block = false;
  bool contains(Point p) const;
};

struct Selection {
  SelectionKind kind = SelectionKind::Simple;
  SelectionAnchor anchor;
  SelectionAnchor moving;

  // Nothing when the selection covers no cell.
  std::optional<SelectionRange> range(const Terminal& term) const;
  // Moves both points by `delta` lines (output scrolled); false when the selection left the grid.
  bool shift_lines(int delta, int top_line, int bottom_line);
};

// The text of a selection by its kind's rules; nothing for an empty one.
std::optional<std::string> selection_text(const Terminal& term, const Selection& sel);

}  // namespace korvane::vt
