#include "vt/grid.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vt/page_helper.h"

namespace korvane::vt {
namespace {
constexpr size_t kPrefetchRows = 8;
constexpr size_t kReservedRows = 100'000;

// Takes the whole pages of the ring's room beyond its rows in one call. Otherwise the scrollback's
// first fill would pay one page fault every 73 rows, which costs more.
void populate_room(const std::vector<Row>& rows) {
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(rows.data());
  const uintptr_t from = (start + rows.size() * sizeof(Row) + page - 1) & ~(page - 1);
  const uintptr_t to = (start + rows.capacity() * sizeof(Row)) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
}  // namespace

void Row::reset(size_t columns, const Cell& blank) {
  const bool plain = blank.ch == U' ' && blank.fg == Color::default_fg() && blank.bg == Color::default_bg() &&
                     blank.flags == 0 && blank.extra == 0;
  if (plain && cells.size() == columns && !cells.packed()) {
    Cell* c = cells.data();
    const size_t n = std::min<size_t>(used, columns);
#ifdef __SSE2__
    // One store per cell, where std::fill would store each of the cell's words apart.
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&blank));
    for (size_t i = 0; i < n; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), b);
#else
    std::fill(c, c + n, blank);
#endif
  } else {
    cells.assign(columns, blank);
  }
  used = plain ? 0 : uint32_t(columns);
  extras.clear();
}

void Row::pack(Row* heir) {
  if (cells.packed() || !cells.pack(std::min<size_t>(used, cells.size()), heir ? &heir->cells : nullptr)) return;
  // The heir took these cells, so its reset must clear as many as this row used.
  if (heir) heir->used = used;
  // When no packed cell has a side entry, the entries left are orphans and can go.
  if (!cells.packed_extras()) extras.free();
}

CellExtra& Row::extra_for(size_t col) {
  if (cells[col].extra == 0) {
    compact_extras();
    if (extras.size() >= 0xffff) {
      // Not reached while rows are narrower than 65535 cells; if it were, this keeps every index
      // valid.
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
  RowExtras kept;
  for (Cell& c : cells) {
    if (c.extra == 0) continue;
    kept.push_back(std::move(extras[c.extra - 1]));
    c.extra = uint16_t(kept.size());
  }
  extras = std::move(kept);
}

namespace {

std::uint64_t next_grid_id() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

Grid::Grid(int columns, int lines, size_t max_history)
    : store_(std::make_unique<RowStore>(size_t(std::max(columns, 1)) * sizeof(Cell))),
      max_history_(max_history),
      columns_(std::max(columns, 1)),
      lines_(std::max(lines, 1)),
      id_(next_grid_id()) {
  stamp_all();
  reserve_ring(ring_, 0);
  for (int i = 0; i < lines_; ++i) ring_.emplace_back(store_.get()).reset(size_t(columns_), Cell{});
  // The scrollback's chunks take their pages through the helper (see RowStore).
  if (PageHelper* helper = page_helper(); helper && max_history_ > 0) helper->start();
}

void Grid::stamp_all() {
  stamps_.assign(size_t(lines_), damage_mark_);
}

int Grid::scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history) {
  int height = bottom - top + 1;
  n = std::min(n, height);
  if (n <= 0) return 0;
  if (to_history && top == 0 && bottom == lines_ - 1) {
    stamp_all();
    int pushed = max_history_ > 0 ? n : 0;
    for (int k = 0; k < n; ++k) {
      if (history_ < max_history_) {
        // Still growing: head_ is 0 and the new row goes at the end.
        ring_.emplace_back(store_.get());
        ++history_;
      } else {
        head_ = head_ + 1 == ring_.size() ? 0 : head_ + 1;
        // The rows to be reused are the oldest and long out of the cache. Fetch the row eight
        // lines ahead into the outer caches now, so that its reset does not wait later and no
        // burst of fetches stalls this one.
        size_t ahead = head_ + kPrefetchRows;
        if (ahead >= ring_.size()) ahead %= ring_.size();
        ring_[ahead].cells.prefetch(ring_[ahead].used);
      }
      // The row that left the screen hands its whole cells to the row that enters it.
      Row& entering = ring_[physical(lines_ - 1)];
      if (history_ > 0) row(-1).pack(&entering);
      entering.reset(size_t(columns_), blank);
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

size_t Grid::ring_room() const {
  return size_t(lines_) + std::min<size_t>(max_history_, kReservedRows);
}

void Grid::reserve_ring(std::vector<Row>& rows, size_t at_least) const {
  // Reserve room for the rows' headers up to a common scrollback at once, so that filling the
  // scrollback moves no row and faults in no fresh page for the headers. The rows' cells take
  // memory only as they are written.
  const size_t before = rows.capacity();
  rows.reserve(std::max(at_least, ring_room()));
  if (rows.capacity() != before) populate_room(rows);
}

void Grid::fit_ring() {
  if (ring_.capacity() <= std::max(ring_.size(), ring_room())) {
    reserve_ring(ring_, ring_.size());
    return;
  }
  std::vector<Row> rows;
  reserve_ring(rows, ring_.size());
  std::move(ring_.begin(), ring_.end(), std::back_inserter(rows));
  ring_ = std::move(rows);
}

void Grid::renew_store() {
  auto store = std::make_unique<RowStore>(size_t(columns_) * sizeof(Cell));
  std::vector<Row> rows;
  rows.reserve(ring_.size());
  for (const Row& r : ring_) rows.emplace_back(r, store.get());
  // The old rows are destroyed before the store their cells live in; the ring keeps its room.
  ring_.clear();
  store_ = std::move(store);
  std::move(rows.begin(), rows.end(), std::back_inserter(ring_));
  fit_ring();
}

void Grid::clear_history() {
  stamp_all();
  normalize();
  ring_.erase(ring_.begin(), ring_.begin() + std::ptrdiff_t(history_));
  history_ = 0;
  renew_store();
}

void Grid::set_max_history(size_t n) {
  normalize();
  const bool shrunk = n < max_history_;
  max_history_ = n;
  if (history_ > n) {
    ring_.erase(ring_.begin(), ring_.begin() + std::ptrdiff_t(history_ - n));
    history_ = n;
    renew_store();
  } else if (shrunk) {
    fit_ring();
  } else {
    // At the same size, the ring keeps whatever it grew to beyond its room.
    reserve_ring(ring_, ring_.size());
  }
}

void Grid::rebuild(std::vector<Row>&& rows, std::unique_ptr<RowStore> store, int columns, int lines, size_t history) {
  ring_ = std::move(rows);
  store_ = std::move(store);
  head_ = 0;
  history_ = history;
  columns_ = columns;
  lines_ = lines;
  stamp_all();
  if (history_ < max_history_) reserve_ring(ring_, ring_.size());
  for (size_t i = 0; i < history_; ++i) ring_[i].pack();
}

void Grid::resize_plain(int columns, int lines, GridCursor& cursor) {
  columns = std::max(columns, 1);
  lines = std::max(lines, 1);
  normalize();
  // Keep the cursor on screen: drop rows from the top when it would fall off.
  const int drop = std::max(0, cursor.line - (lines - 1));
  cursor.line -= drop;
  auto store = std::make_unique<RowStore>(size_t(columns) * sizeof(Cell));
  std::vector<Row> rows;
  rows.reserve(size_t(lines));
  for (int l = 0; l < lines; ++l) {
    Row& r = rows.emplace_back(store.get());
    const size_t from = history_ + size_t(drop + l);
    if (from >= ring_.size()) {
      r.reset(size_t(columns), Cell{});
      continue;
    }
    const Row& old = ring_[from];
    const size_t keep = std::min(old.cells.size(), size_t(columns));
    r.cells.assign(size_t(columns), Cell{});
    for (size_t k = 0; k < keep; ++k) r.cells[k] = old.cells[k];
    r.extras = old.extras;
    r.used = std::min<uint32_t>(old.used, uint32_t(columns));
    if (keep < old.cells.size()) {
      Cell& last = r.cells.back();
      if (last.flags & flags::kWideChar) last = Cell{};
    }
    for (Cell& c : r.cells) {
      if (c.extra > r.extras.size()) c.extra = 0;
    }
    if (!r.extras.empty()) r.compact_extras(true);
    r.cells.back().flags &= uint16_t(~flags::kWrapline);
  }
  rebuild(std::move(rows), std::move(store), columns, lines, 0);
  cursor.column = std::min(cursor.column, columns - 1);
  cursor.pending_wrap = cursor.pending_wrap && cursor.column == columns - 1;
}

}  // namespace korvane::vt
