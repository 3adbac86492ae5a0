/*
 * Works out which cells a selection covers and copies their text. range() clamps the two anchors
 * to the grid, puts them in order and then widens or narrows them by the selection's kind;
 * selection_text() takes that range and collects it row by row through row_text(). Words and lines
 * follow the wrap mark from row to row, so text broken by the terminal's width is treated as one
 * line. shift_lines() keeps the stored points on their text when rows move.
 */
#include "vt/selection.h"

#include <algorithm>

#include "vt/terminal.h"
#include "vt/utf8.h"

namespace korvane::vt {
namespace {

bool is_spacer(const Cell& c) {
  return (c.flags & flags::kSpacers) != 0;
}

Point clamp_point(const Terminal& t, Point p) {
  p.line = std::clamp(p.line, t.topmost_line(), t.bottommost_line());
  p.column = std::clamp(p.column, 0, t.columns() - 1);
  return p;
}

int logical_start(const Terminal& t, int line) {
  while (line > t.topmost_line() && t.row_wrapped(line - 1)) --line;
  return line;
}

int logical_end(const Terminal& t, int line) {
  while (line < t.bottommost_line() && t.row_wrapped(line)) ++line;
  return line;
}

bool separator_at(const Terminal& t, Point p) {
  const Cell& c = t.cell(p);
  return t.is_word_separator(c.ch);
}

// The previous cell in reading order across wrapped rows, or nothing.
std::optional<Point> prev_cell(const Terminal& t, Point p) {
  if (p.column > 0) return Point{p.line, p.column - 1};
  if (p.line > t.topmost_line() && t.row_wrapped(p.line - 1)) return Point{p.line - 1, t.columns() - 1};
  return std::nullopt;
}

std::optional<Point> next_cell(const Terminal& t, Point p) {
  if (p.column + 1 < t.columns()) return Point{p.line, p.column + 1};
  if (p.line < t.bottommost_line() && t.row_wrapped(p.line)) return Point{p.line + 1, 0};
  return std::nullopt;
}

// Walks back until the cell before is a separator or the wrapped line begins. A separator under
// the point is a word of its own.
Point word_start(const Terminal& t, Point p) {
  // The second half of a wide character holds a space, so the test for a separator must look at
  // the first half.
  if (is_spacer(t.cell(p)) && p.column > 0 && (t.cell(p).flags & flags::kWideCharSpacer)) --p.column;
  if (separator_at(t, p)) return p;
  for (;;) {
    auto q = prev_cell(t, p);
    if (!q) return p;
    if (!is_spacer(t.cell(*q)) && separator_at(t, *q)) return p;
    p = *q;
  }
}

Point word_end(const Terminal& t, Point p) {
  if (separator_at(t, p) && !is_spacer(t.cell(p))) return p;
  for (;;) {
    auto q = next_cell(t, p);
    if (!q) return p;
    // Spacers are passed over here, since the space they hold would otherwise end a word after its
    // first wide character.
    if (!is_spacer(t.cell(*q)) && separator_at(t, *q)) return p;
    p = *q;
  }
}

void append_cell_text(std::string& out, const Terminal& t, Point p) {
  append_utf8(out, t.cell(p).ch);
  for (char32_t z : t.zero_width(p)) append_utf8(out, z);
}

// Text of cells [from, to] of one row, by the copy rules.
void row_text(std::string& out, const Terminal& t, int line, int from, int to, bool trim_all_space) {
  const Row& r = t.row(line);
  int last = to;
  // Trailing blanks of a wrapped row are part of the text that runs on into the next row, so they
  // stay unless the caller trims every row, as a block does. If all of the cells are blank, `last`
  // ends at from - 1 and nothing is copied.
  if (!r.wrapped() || trim_all_space) {
    while (last >= from) {
      const Cell& c = r.cells[size_t(last)];
      bool plain =
          (c.ch == U' ' || (trim_all_space && c.ch == U'\t') || is_spacer(c)) && t.zero_width({line, last}).empty();
      if (!plain) break;
      --last;
    }
  }
  const int tab_width = std::max(t.config().tab_width, 1);
  for (int col = from; col <= last; ++col) {
    const Cell& c = r.cells[size_t(col)];
    if (is_spacer(c)) continue;
    append_cell_text(out, t, {line, col});
    // A tab is stored in its first cell with spaces up to the next stop; those are skipped so that
    // one tab is copied. With a tab width of 8 and the tab at column 1, columns 2 to 7 are passed.
    if (c.ch == U'\t') {
      while (col + 1 <= last && (col + 1) % tab_width != 0 && r.cells[size_t(col + 1)].ch == U' ') ++col;
    }
  }
}

}  // namespace

bool SelectionRange::contains(Point p) const {
  if (is_block) {
    return p.line >= start.line && p.line <= end.line && p.column >= start.column && p.column <= end.column;
  }
  return start <= p && p <= end;
}

bool Selection::shift_lines(int delta, int top_line, int bottom_line) {
  anchor.point.line += delta;
  moving.point.line += delta;
  // Both points above the top, or both below the bottom, mean that the text is gone. If just one
  // is above, it is cut to the first cell of the top line.
  if (anchor.point.line < top_line && moving.point.line < top_line) return false;
  if (anchor.point.line > bottom_line && moving.point.line > bottom_line) return false;
  for (SelectionAnchor* a : {&anchor, &moving}) {
    if (a->point.line < top_line) *a = {{top_line, 0}, Side::Left};
  }
  return true;
}

std::optional<SelectionRange> Selection::range(const Terminal& t) const {
  SelectionAnchor a{clamp_point(t, anchor.point), anchor.side};
  SelectionAnchor b{clamp_point(t, moving.point), moving.side};
  if (b.point < a.point) std::swap(a, b);
  const int cols = t.columns();
  SelectionRange r{a.point, b.point, false};
  switch (kind) {
    case SelectionKind::Simple: {
      if (a.point == b.point && a.side == b.side) return std::nullopt;
      // The sides tell which half of a cell was pointed at: starting on the right half leaves that
      // cell out, and so does ending on the left half. From column 0 right to column 3 left covers
      // columns 1 and 2.
      if (a.side == Side::Right) {
        if (r.start.column + 1 < cols) {
          ++r.start.column;
        } else if (r.start.line < t.bottommost_line()) {
          r.start = {r.start.line + 1, 0};
        } else {
          return std::nullopt;
        }
      }
      if (b.side == Side::Left) {
        if (r.end.column > 0) {
          --r.end.column;
        } else if (r.end.line > t.topmost_line()) {
          r.end = {r.end.line - 1, cols - 1};
        } else {
          return std::nullopt;
        }
      }
      if (r.end < r.start) return std::nullopt;
      break;
    }
    case SelectionKind::Block: {
      // Left and right are chosen by column, whatever the order of the lines. With (0,3) left and
      // (1,1) right, column 1 is left out on one side and column 3 on the other, so lc = rc = 2.
      SelectionAnchor left = a.point.column <= b.point.column ? a : b;
      SelectionAnchor right = a.point.column <= b.point.column ? b : a;
      int lc = left.point.column + (left.side == Side::Right ? 1 : 0);
      int rc = right.point.column - (right.side == Side::Left ? 1 : 0);
      // Opposite sides of one column cover that column, even when the pointer went from right to
      // left, where the sums above would give lc > rc.
      if (left.point.column == right.point.column && left.side != right.side) {
        lc = rc = left.point.column;
      }
      if (lc > rc) return std::nullopt;
      r = {{a.point.line, lc}, {b.point.line, rc}, true};
      return r;
    }
    case SelectionKind::Semantic:
      r.start = word_start(t, a.point);
      r.end = word_end(t, b.point);
      break;
    case SelectionKind::Lines:
      r.start = {logical_start(t, a.point.line), 0};
      r.end = {logical_end(t, b.point.line), cols - 1};
      break;
  }
  // A wide character is selected whole.
  if ((t.cell(r.start).flags & flags::kWideCharSpacer) && r.start.column > 0) --r.start.column;
  if ((t.cell(r.end).flags & flags::kWideChar) && r.end.column + 1 < cols) ++r.end.column;
  return r;
}

std::optional<std::string> selection_text(const Terminal& t, const Selection& sel) {
  auto range = sel.range(t);
  if (!range) return std::nullopt;
  std::string out;
  if (range->is_block) {
    for (int line = range->start.line; line <= range->end.line; ++line) {
      row_text(out, t, line, range->start.column, range->end.column, true);
      if (line != range->end.line) out.push_back('\n');
    }
    return out;
  }
  const int cols = t.columns();
  for (int line = range->start.line; line <= range->end.line; ++line) {
    int from = line == range->start.line ? range->start.column : 0;
    int to = line == range->end.line ? range->end.column : cols - 1;
    row_text(out, t, line, from, to, false);
    // A wrapped row runs on without a newline, so a long line is copied back as it was printed.
    if (line != range->end.line && !t.row_wrapped(line)) out.push_back('\n');
  }
  if (sel.kind == SelectionKind::Lines) out.push_back('\n');
  return out;
}

}  // namespace korvane::vt
