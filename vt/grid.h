#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vt/cell.h"
#include "vt/row_cells.h"
#include "vt/row_store.h"

namespace korvane::vt {

// The side entries of a row's few cells that carry combining characters or a link. Most rows have
// none, so the list stays a null pointer until the first entry is added.
class RowExtras {
 public:
  RowExtras() = default;
  RowExtras(const RowExtras& other)
      : list_(other.empty() ? nullptr : std::make_unique<std::vector<CellExtra>>(*other.list_)) {}
  RowExtras& operator=(const RowExtras& other) {
    if (this != &other) *this = RowExtras(other);
    return *this;
  }
  RowExtras(RowExtras&&) noexcept = default;
  RowExtras& operator=(RowExtras&&) noexcept = default;

  size_t size() const { return list_ ? list_->size() : 0; }
  bool empty() const { return size() == 0; }
  CellExtra& operator[](size_t i) { return (*list_)[i]; }
  const CellExtra& operator[](size_t i) const { return (*list_)[i]; }
  void push_back(CellExtra e) { list().push_back(std::move(e)); }
  CellExtra& emplace_back() { return list().emplace_back(); }
  // Keeps the room, as the row is likely to take entries again.
  void clear() {
    if (list_) list_->clear();
  }
  void free() { list_.reset(); }

 private:
  friend struct GridMemory;  // the tests' and benches' measure of the rows (testing/)
  std::vector<CellExtra>& list() {
    if (!list_) list_ = std::make_unique<std::vector<CellExtra>>();
    return *list_;
  }
  std::unique_ptr<std::vector<CellExtra>> list_;
};

// One row of cells with the side table of the few cells that carry combining characters or a link.
// Its header is kept small, because the ring holds room for one header per line of scrollback from
// the start.
struct Row {
  explicit Row(RowStore* store) : cells(store) {}
  // A copy whose cells live in `store`.
  Row(const Row& other, RowStore* store) : cells(other.cells, store), extras(other.extras), used(other.used) {}
  Row(Row&&) = default;
  Row& operator=(Row&&) = default;

  RowCells cells;    // whole cells in the grid's RowStore, or packed
  RowExtras extras;  // Cell::extra - 1 indexes this
  // Cells from this column on are known to be default blanks, so a reset need not clear them.
  // Whoever writes a cell moves this mark past it (touch); the default value means "unknown".
  uint32_t used = UINT32_MAX;

  void touch(size_t end) {
    if (end > used) used = uint32_t(end);
  }

  bool wrapped() const { return !cells.empty() && (cells.back().flags & flags::kWrapline); }
  void reset(size_t columns, const Cell& blank);
  // Packs the cells of a row that has left the screen, when they allow it (see RowCells). The
  // row's whole cells then go to `heir`, when there is one, which must still reset them.
  void pack(Row* heir = nullptr);
  const CellExtra* extra(size_t col) const {
    uint16_t e = cells[col].extra;
    return e == 0 ? nullptr : &extras[e - 1];
  }
  // The cell's extra, made when it has none.
  CellExtra& extra_for(size_t col);
  // Drops orphaned extras once there are more than cells (or at once when forced).
  void compact_extras(bool force = false);
};
static_assert(sizeof(Row) <= 56, "a row's header is held for every line of scrollback from the start");

// A cursor position as the grid's resize needs it.
struct GridCursor {
  int line = 0;
  int column = 0;
  bool pending_wrap = false;
};

// The rows of one screen and its scrollback in one ring: logical row 0 is the oldest scrollback row,
// rows history() .. history() + lines() - 1 are the screen. Scrolling the whole screen into the
// scrollback moves no rows: the ring's head advances and the row that falls off is reused. A row
// that enters the scrollback is packed where it can be, and its whole cells go to the row entering
// the screen. So the screen's cells stay the same few warm blocks, and the scrollback grows only by
// its packed lines. Whole cells live in the grid's own store, which is made anew when the width
// changes. The ring's room for the screen and a common scrollback is reserved when the scrollback
// is made or resized, and kept when it is cleared. Filling the scrollback then moves no row and
// faults in no fresh page for the rows' headers; their cells take memory as they are written.
class Grid {
 public:
  Grid(int columns, int lines, size_t max_history);
  Grid(Grid&&) = default;
  Grid& operator=(Grid&&) = default;  // the old rows go before the store they live in
  ~Grid() { ring_.clear(); }

  int columns() const { return columns_; }
  int lines() const { return lines_; }
  size_t history() const { return history_; }
  size_t max_history() const { return max_history_; }
  int total_lines() const { return int(history_) + lines_; }

  // Line in -history() .. lines() - 1. A row taken to be changed counts as changed (see
  // take_damage_mark).
  Row& row(int line) {
    stamp(line);
    return ring_[physical(line)];
  }
  const Row& row(int line) const { return ring_[physical(line)]; }

  // Damage: which screen lines changed since a reader last looked. A reader takes a mark and,
  // the next time, asks of each line whether it changed since the mark it holds; any number of
  // readers may hold marks. Marks of another grid (the other screen, or one made anew) say
  // nothing of this one's lines: `id()` tells grids apart.
  std::uint64_t id() const { return id_; }
  std::uint64_t take_damage_mark() const { return damage_mark_++; }
  bool changed_since(int line, std::uint64_t mark) const {
    return line < 0 || line >= lines_ || stamps_[size_t(line)] > mark;
  }

  // Moves rows top..bottom (screen lines, inclusive) up by n; blank rows enter at the bottom. When the
  // region is the whole screen and `to_history` is set, the rows that leave the top go into the
  // scrollback. Returns how many rows went into the scrollback.
  int scroll_up(int top, int bottom, int n, const Cell& blank, bool to_history);
  void scroll_down(int top, int bottom, int n, const Cell& blank);
  // The same inside the rectangle of columns left..right (inclusive); nothing goes to the scrollback.
  void scroll_rect_up(int top, int bottom, int left, int right, int n, const Cell& blank);
  void scroll_rect_down(int top, int bottom, int left, int right, int n, const Cell& blank);

  void clear_history();
  void set_max_history(size_t n);

  // Re-wraps every row to the new width (the main screen).
  void reflow(int columns, int lines, GridCursor& cursor);
  // Cuts or extends rows without re-wrapping (the alternate screen).
  void resize_plain(int columns, int lines, GridCursor& cursor);

 private:
  friend struct GridMemory;  // the tests' and benches' measure of the rows (testing/)
  size_t physical(int line) const {
    size_t i = head_ + size_t(int64_t(history_) + line);
    return i >= ring_.size() ? i - ring_.size() : i;
  }
  void normalize();
  void prepare_rect(int top, int bottom, int left, int right);
  void copy_span(int to, int from, int left, int right);
  void blank_span(int line, int left, int right, const Cell& blank);
  void rebuild(std::vector<Row>&& rows, std::unique_ptr<RowStore> store, int columns, int lines, size_t history);
  // Moves the rows into a fresh store, so that the memory of rows dropped goes back.
  void renew_store();
  // The rows the ring keeps room for: the screen and a common scrollback.
  size_t ring_room() const;
  void reserve_ring(std::vector<Row>& rows, size_t at_least) const;
  // Gives the ring the room its scrollback needs, and gives back any room beyond that, since
  // reserved room stays taken.
  void fit_ring();
  void stamp(int line) {
    if (line >= 0 && line < lines_) stamps_[size_t(line)] = damage_mark_;
  }
  // Every screen line changed: after a scroll of the whole screen or a new size.
  void stamp_all();

  std::vector<Row> ring_;  // ring_.size() == history_ + lines_; declared before the store it lives in
  std::unique_ptr<RowStore> store_;
  size_t head_ = 0;  // physical index of logical row 0; not 0 only while the scrollback is full
  size_t history_ = 0;
  size_t max_history_ = 0;
  int columns_ = 0;
  int lines_ = 0;
  std::uint64_t id_;
  // Mutable, because taking a mark changes nothing a reader sees of the grid.
  mutable std::uint64_t damage_mark_ = 1;
  std::vector<std::uint64_t> stamps_;  // by screen line: the mark in force when it last changed
};

}  // namespace korvane::vt
