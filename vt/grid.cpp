#include "vt/grid.h"

#include <algorithm>
#include <utility>

namespace korvane::vt {

void Row::reset(size_t columns, const Cell& blank) {
  const bool plain = blank.ch == U' ' && blank.fg == Color::default_fg() && blank.bg == Color::default_bg() &&
                     blank.flags == 0 && blank.extra == 0;
  if (plain && cells.size() == columns) {
    std::fill(cells.begin(), cells.begin() + std::ptrdiff_t(std::min<size_t>(used, columns)), blank);
  } else {
    cells.assign(columns, blank);
  }
  used = plain ? 0 : uint32_t(columns);
  extras.clear();
}

CellExtra& Row::extra_for(size_t col) {
  if (cells[col].extra == 0) {
    compact_extras();
    if (extras.size() >= 0xffff) {
      // Not reached while rows are narrower than 65535 cells; keeps every index valid if it were.
      for (Cell& c : cells) c.extra = 0;
      extras.clear();
    }
    extras.emplace_back();
    cells[col].extra = uint16_t(extras.size());
  }
  return extras[cells[col].extra - 1];
}

void Row::compact_extras(bool force) {
  if (!force && extras.size() < std::max<size_t>(cells.size(), 8)) return;
  std::vector<CellExtra> kept;
  for (Cell& c : cells) {
    if (c.extra == 0) continue;
    kept.push_back(std::move(extras[c.extra - 1]));
    c.extra = uint16_t(kept.size());
  }
  extras = std::move(kept);
}

Grid::Grid(int columns, int lines, size_t max_history)
    : max_history_(max_history), columns_(std::max(columns, 1)), lines_(std::max(lines, 1)) {
  ring_.resize(size_t(lines_));
  for (Row& r : ring_) r.reset(size_t(columns_), Cell{});
}

int Grid::scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history) {
  int height = bottom - top + 1;
  n = std::min(n, height);
  if (n <= 0) return 0;
  if (to_history && top == 0 && bottom == lines_ - 1) {
    int pushed = max_history_ > 0 ? n : 0;
    for (int k = 0; k < n; ++k) {
      if (history_ < max_history_) {
        // Still growing: head_ is 0 and the new row goes at the end.
        ring_.emplace_back();
        ++history_;
      } else {
        head_ = head_ + 1 == ring_.size() ? 0 : head_ + 1;
        // The next row to be reused is the oldest and long out of the cache: fetch it ahead.
        const Row& next = ring_[head_];
        const char* p = reinterpret_cast<const char*>(next.cells.data());
        size_t bytes = std::min<size_t>(next.used, next.cells.size()) * sizeof(Cell);
        for (size_t off = 0; off < bytes; off += 64) __builtin_prefetch(p + off, 1, 0);
      }
      ring_[physical(lines_ - 1)].reset(size_t(columns_), blank);
    }
    return pushed;
  }
  for (int i = top; i + n <= bottom; ++i) std::swap(row(i), row(i + n));
  for (int i = bottom - n + 1; i <= bottom; ++i) row(i).reset(size_t(columns_), blank);
  return 0;
}

void Grid::scroll_down(int top, int bottom, int n, const Cell& blank) {
  int height = bottom - top + 1;
  n = std::min(n, height);
  if (n <= 0) return;
  for (int i = bottom; i - n >= top; --i) std::swap(row(i), row(i - n));
  for (int i = top; i < top + n; ++i) row(i).reset(size_t(columns_), blank);
}

// Wide characters cut by the rectangle's sides become blanks, so no half moves without the other.
void Grid::prepare_rect(int top, int bottom, int left, int right) {
  for (int l = top; l <= bottom; ++l) {
    Row& r = row(l);
    r.touch(r.cells.size());
    for (int edge : {left, right + 1}) {
      if (edge <= 0 || edge >= columns_) continue;
      Cell& a = r.cells[size_t(edge - 1)];
      Cell& b = r.cells[size_t(edge)];
      if ((a.flags & flags::kWideChar) && (b.flags & flags::kWideCharSpacer)) {
        a.ch = b.ch = U' ';
        a.flags &= uint16_t(~flags::kWideChar);
        b.flags &= uint16_t(~flags::kWideCharSpacer);
        a.extra = 0;
      }
    }
    // A row changed in its middle is no longer one line with the next.
    if (right == columns_ - 1) r.cells.back().flags &= uint16_t(~flags::kWrapline);
  }
}

void Grid::copy_span(int to, int from, int left, int right) {
  Row& dst = row(to);
  const Row& src = row(from);
  for (int c = left; c <= right; ++c) {
    Cell cell = src.cells[size_t(c)];
    cell.extra = 0;
    dst.cells[size_t(c)] = cell;
    if (const CellExtra* e = src.extra(size_t(c))) dst.extra_for(size_t(c)) = *e;
  }
}

void Grid::blank_span(int line, int left, int right, const Cell& blank) {
  Row& r = row(line);
  std::fill(r.cells.begin() + left, r.cells.begin() + right + 1, blank);
}

void Grid::scroll_rect_up(int top, int bottom, int left, int right, int n, const Cell& blank) {
  n = std::min(n, bottom - top + 1);
  if (n <= 0) return;
  prepare_rect(top, bottom, left, right);
  for (int i = top; i + n <= bottom; ++i) copy_span(i, i + n, left, right);
  for (int i = bottom - n + 1; i <= bottom; ++i) blank_span(i, left, right, blank);
}

void Grid::scroll_rect_down(int top, int bottom, int left, int right, int n, const Cell& blank) {
  n = std::min(n, bottom - top + 1);
  if (n <= 0) return;
  prepare_rect(top, bottom, left, right);
  for (int i = bottom; i - n >= top; --i) copy_span(i, i - n, left, right);
  for (int i = top; i < top + n; ++i) blank_span(i, left, right, blank);
}

void Grid::normalize() {
  if (head_ != 0) {
    std::rotate(ring_.begin(), ring_.begin() + std::ptrdiff_t(head_), ring_.end());
    head_ = 0;
  }
}

void Grid::clear_history() {
  normalize();
  ring_.erase(ring_.begin(), ring_.begin() + std::ptrdiff_t(history_));
  history_ = 0;
  ring_.shrink_to_fit();
}

void Grid::set_max_history(size_t n) {
  normalize();
  max_history_ = n;
  if (history_ > n) {
    ring_.erase(ring_.begin(), ring_.begin() + std::ptrdiff_t(history_ - n));
    history_ = n;
  }
}

void Grid::rebuild(std::vector<Row>&& rows, int columns, int lines, size_t history) {
  ring_ = std::move(rows);
  head_ = 0;
  history_ = history;
  columns_ = columns;
  lines_ = lines;
}

void Grid::resize_plain(int columns, int lines, GridCursor& cursor) {
  columns = std::max(columns, 1);
  lines = std::max(lines, 1);
  normalize();
  std::vector<Row> rows(std::make_move_iterator(ring_.begin() + std::ptrdiff_t(history_)),
                        std::make_move_iterator(ring_.end()));
  // Keep the cursor on screen: drop rows from the top when it would fall off.
  int drop = std::max(0, cursor.line - (lines - 1));
  rows.erase(rows.begin(), rows.begin() + drop);
  cursor.line -= drop;
  rows.resize(size_t(lines));
  for (Row& r : rows) {
    if (r.cells.empty()) {
      r.reset(size_t(columns), Cell{});
      continue;
    }
    if (int(r.cells.size()) > columns) {
      r.cells.resize(size_t(columns));
      Cell& last = r.cells.back();
      if (last.flags & flags::kWideChar) last = Cell{};
    } else {
      r.cells.resize(size_t(columns), Cell{});
    }
    for (Cell& c : r.cells) {
      if (c.extra > r.extras.size()) c.extra = 0;
    }
    if (!r.extras.empty()) r.compact_extras(true);
    r.cells.back().flags &= uint16_t(~flags::kWrapline);
  }
  rebuild(std::move(rows), columns, lines, 0);
  cursor.column = std::min(cursor.column, columns - 1);
  cursor.pending_wrap = cursor.pending_wrap && cursor.column == columns - 1;
}

size_t Grid::memory_bytes() const {
  size_t n = ring_.capacity() * sizeof(Row);
  for (const Row& r : ring_) {
    n += r.cells.capacity() * sizeof(Cell) + r.extras.capacity() * sizeof(CellExtra);
  }
  return n;
}

}  // namespace korvane::vt
