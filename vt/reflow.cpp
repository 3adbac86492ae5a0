// Resize of the main screen: rows joined by their wrap mark form logical lines, which are cut again
// at the new width. The cursor keeps its place in its logical line.
#include <algorithm>
#include <utility>

#include "vt/grid.h"

namespace korvane::vt {
namespace {

struct Line {
  std::vector<Cell> cells;
  std::vector<CellExtra> extras;
};

// The foreground colour is not looked at, since a plain space does not show it; a space with a
// coloured background stays.
bool trimmable(const Cell& c) {
  return c.ch == U' ' && c.bg == Color::default_bg() && (c.flags & flags::kStyle) == 0 && c.extra == 0;
}

// A cell's extra is a 1-based index into its row's extras, with 0 for none, so it must be
// renumbered whenever the cell moves to another list. The old wrap mark goes too, because rewrap
// sets new ones.
void append_cell(Line& line, const Row& row, Cell c) {
  c.flags &= uint16_t(~flags::kWrapline);
  if (c.extra != 0) {
    line.extras.push_back(row.extras[c.extra - 1]);
    c.extra = uint16_t(std::min<size_t>(line.extras.size(), 0xffff));
  }
  line.cells.push_back(c);
}

struct CursorMark {
  int row = -1;
  int column = 0;
  bool pending = false;
};

// Cuts one logical line into rows of `columns` cells appended to `out`; when `cursor_offset` is not
// negative, gives where the cell of that index (or the cell after the line) lands.
void rewrap(Line&& line, size_t columns, long cursor_offset, RowStore* store, std::vector<Row>& out, CursorMark& mark) {
  size_t first = out.size();
  auto add_row = [&] { out.emplace_back(store).cells.reserve(columns); };
  add_row();
  size_t col = 0;
  auto next_row = [&] {
    // The mark belongs on the row's last column. Both callers have just found or made the row
    // full, so back() is that cell.
    out.back().cells.back().flags |= flags::kWrapline;
    add_row();
    col = 0;
  };
  long index = 0;
  for (size_t i = 0; i < line.cells.size(); ++i) {
    Cell c = line.cells[i];
    if (columns < 2 && (c.flags & flags::kWideCharSpacer)) continue;
    // One column has no room for a second cell. With the flag left on, col + 1 == columns would
    // hold at column 0 and put a filler row before the character.
    if (columns < 2) c.flags &= uint16_t(~flags::kWideChar);
    bool wide = (c.flags & flags::kWideChar) != 0;
    if (col == columns) {
      next_row();
    } else if (wide && col + 1 == columns) {
      // The filler is not a cell of the logical line, so index stays put and cursor_offset keeps
      // its meaning. Five columns with "abcd" and a wide character give "abcd" plus filler, then
      // the character on the next row.
      Cell lead;
      lead.flags = flags::kLeadingWideCharSpacer;
      out.back().cells.push_back(lead);
      next_row();
    }
    if (index == cursor_offset) mark = {int(out.size() - 1), int(col), false};
    if (c.extra != 0) {
      out.back().extras.push_back(std::move(line.extras[c.extra - 1]));
      c.extra = uint16_t(out.back().extras.size());
    }
    out.back().cells.push_back(c);
    ++col;
    ++index;
  }
  if (cursor_offset >= index) {
    // The cursor is past the last cell. "abcd" with a pending wrap has offset 4; cut at 2 columns
    // it lands on the second row, column 1, still pending.
    if (col == columns) {
      mark = {int(out.size() - 1), int(columns - 1), true};
    } else {
      mark = {int(out.size() - 1), int(col), false};
    }
  }
  for (size_t k = first; k < out.size(); ++k) out[k].cells.resize(columns, Cell{});
}

}  // namespace

void Grid::reflow(int columns, int lines, GridCursor& cursor) {
  columns = std::max(columns, 1);
  lines = std::max(lines, 1);
  normalize();
  int cursor_abs = int(history_) + cursor.line;
  int last = cursor_abs;
  // Blank rows below the cursor are left out here and added again as padding at the end, so that
  // they do not push text into scrollback.
  for (int i = int(ring_.size()) - 1; i > last; --i) {
    const Row& r = ring_[size_t(i)];
    bool blank = std::all_of(r.cells.begin(), r.cells.end(), trimmable);
    if (!blank) {
      last = i;
      break;
    }
  }

  auto store = std::make_unique<RowStore>(size_t(columns) * sizeof(Cell));
  std::vector<Row> out;
  out.reserve(size_t(last) + 1);
  int new_cursor_row = -1;
  int new_cursor_col = 0;
  bool pending = false;
  int i = 0;
  while (i <= last) {
    Line line;
    long cursor_offset = -1;
    for (;;) {
      const Row& r = ring_[size_t(i)];
      // A wrap mark on the last row taken is ignored, which keeps i from running past last.
      bool wraps = r.wrapped() && i < last;
      size_t n = r.cells.size();
      // Drops the filler an earlier cut left, or it would turn up as a gap inside the joined line.
      if (wraps && n > 0 && (r.cells[n - 1].flags & flags::kLeadingWideCharSpacer)) --n;
      if (!wraps) {
        size_t keep = n;
        while (keep > 0 && trimmable(r.cells[keep - 1])) --keep;
        // Blanks left of the cursor survive trimming: for "$ " with the cursor at column 2, keep
        // goes from 1 back to 2.
        if (i == cursor_abs) keep = std::max(keep, std::min(n, size_t(cursor.column) + (cursor.pending_wrap ? 1 : 0)));
        n = keep;
      }
      if (i == cursor_abs) {
        cursor_offset = long(line.cells.size()) + cursor.column + (cursor.pending_wrap ? 1 : 0);
      }
      for (size_t k = 0; k < n; ++k) append_cell(line, r, r.cells[k]);
      ++i;
      if (!wraps) break;
    }
    CursorMark mark;
    rewrap(std::move(line), size_t(columns), cursor_offset, store.get(), out, mark);
    if (cursor_offset >= 0) {
      new_cursor_row = mark.row;
      new_cursor_col = mark.column;
      pending = mark.pending;
    }
  }

  int total = int(out.size());
  size_t history = 0;
  if (total > lines) history = size_t(total - lines);
  if (history > max_history_) {
    size_t drop = history - max_history_;
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(drop));
    history = max_history_;
    new_cursor_row -= int(drop);
  }
  while (out.size() < history + size_t(lines)) out.emplace_back(store.get()).reset(size_t(columns), Cell{});
  rebuild(std::move(out), std::move(store), columns, lines, history);
  // The cursor's row may have gone into scrollback or been dropped when much text follows it; the
  // cursor then stays on the top line.
  cursor.line = std::clamp(new_cursor_row - int(history), 0, lines - 1);
  cursor.column = std::clamp(new_cursor_col, 0, columns - 1);
  cursor.pending_wrap = pending && cursor.column == columns - 1;
}

}  // namespace korvane::vt
