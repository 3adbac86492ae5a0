#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <vector>

#include "vt/cell.h"
#include "vt/row_store.h"

namespace korvane::vt {

// The cells of one row. A row on the screen keeps whole cells; a row of the scrollback is packed.
// In a packed row each cell is its character and its layout marks in 32 bits, or one byte when
// every character is below 256 and no cell is wide (a wrap at the row's end is then a mark of the
// row). Trailing blanks are dropped, and the row's few looks (colours and style marks) and the few
// cells with a side entry are listed after the cells. A line of scrollback then takes a quarter of
// its cells' size, or a sixteenth when it is plain text. This matters because the scrollback's
// first fill pays a page fault for every page of fresh memory it takes.
// Reading gives cells by value whatever the form; any access that may write unpacks the row first,
// so a packed row is never written in place.
class RowCells {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Cell;

    const_iterator() = default;
    const_iterator(const RowCells* cells, size_t i) : cells_(cells), i_(i) {}
    Cell operator*() const { return (*cells_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

   private:
    const RowCells* cells_ = nullptr;
    size_t i_ = 0;
  };

  // The most looks a packed row lists; a row of more stays whole.
  static constexpr size_t kMaxLooks = 64;

  explicit RowCells(RowStore* store) : cells_(store) {}
  // A copy that lives in `store`.
  RowCells(const RowCells& other, RowStore* store);
  RowCells(RowCells&& other) noexcept : cells_(std::move(other.cells_)), packed_(other.packed_) {
    other.packed_ = nullptr;
  }
  RowCells& operator=(RowCells&& other) noexcept;
  ~RowCells() { drop_packed(); }

  size_t size() const { return packed_ ? packed_->columns : cells_.size(); }
  bool empty() const { return size() == 0; }
  bool packed() const { return packed_ != nullptr; }
  // Whether a cell of the packed row has a side entry.
  bool packed_extras() const { return packed_ != nullptr && packed_->extras != 0; }

  Cell operator[](size_t i) const {
    if (!packed_) return cells_[i];
    return packed_cell(i);
  }
  Cell back() const { return (*this)[size() - 1]; }
  // The whole cells to read in place; null while the row is packed.
  const Cell* whole() const { return packed_ ? nullptr : cells_.data(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Fetches what reusing the row will touch into the outer caches: a packed row's header, or the
  // whole cells up to `used`.
  void prefetch(size_t used) const {
    if (packed_) {
      __builtin_prefetch(packed_, 1, 1);
      return;
    }
    const char* p = reinterpret_cast<const char*>(cells_.data());
    const size_t bytes = std::min(used, cells_.size()) * sizeof(Cell);
    for (size_t off = 0; off < bytes; off += 64) __builtin_prefetch(p + off, 1, 1);
  }

  Cell* data() {
    if (packed_) unpack();
    return cells_.data();
  }
  Cell& operator[](size_t i) { return data()[i]; }
  Cell& back() { return data()[size() - 1]; }
  Cell* begin() { return data(); }
  Cell* end() { return data() + size(); }

  void assign(size_t n, const Cell& c);
  void resize(size_t n, const Cell& c);
  void reserve(size_t n);
  void push_back(const Cell& c);

  // Packs the row when its cells allow it; cells from `used` on are known to be default blanks.
  // Returns whether the row is packed. The whole cells then go to `heir` where there is one (what
  // they held is the heir's to clear), or back to the store.
  bool pack(size_t used, RowCells* heir = nullptr);

 private:
  friend struct GridMemory;  // the tests' and benches' measure of the rows (testing/)
  // A packed row is one block: this header, then `count` cells of character | layout marks << 21
  // (one byte each when the row is narrow), then the looks after the header's own, each with the
  // column it starts at, then the few cells' side entries by column.
  struct Look {
    uint16_t start;
    uint16_t flags;
    Color fg;
    Color bg;
  };
  struct ExtraRef {
    uint16_t column;
    uint16_t extra;
  };
  struct Packed {
    Color fg;
    Color bg;
    uint16_t count;
    uint16_t columns;
    uint16_t flags;
    uint16_t looks;
    uint16_t extras;
    bool narrow;
    bool wrap;  // a narrow row's last column carries the wrap mark
    uint32_t* cells() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* cells() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    uint8_t* chars() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* chars() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    Look* look_list() { return reinterpret_cast<Look*>(chars() + cells_bytes(count, narrow)); }
    const Look* look_list() const { return reinterpret_cast<const Look*>(chars() + cells_bytes(count, narrow)); }
    ExtraRef* refs() { return reinterpret_cast<ExtraRef*>(look_list() + looks); }
    const ExtraRef* refs() const { return reinterpret_cast<const ExtraRef*>(look_list() + looks); }
    uint16_t extra(size_t i) const {
      const ExtraRef* r = refs();
      const ExtraRef* at = std::lower_bound(r, r + extras, i, [](const ExtraRef& e, size_t c) { return e.column < c; });
      return at != r + extras && at->column == i ? at->extra : 0;
    }
    Cell cell(size_t i) const {
      Cell c{U' ', fg, bg, flags, extras == 0 ? uint16_t(0) : extra(i)};
      if (looks != 0) {
        const Look* l = look_list();
        const Look* after = std::upper_bound(l, l + looks, i, [](size_t col, const Look& k) { return col < k.start; });
        if (after != l) {
          c.fg = after[-1].fg;
          c.bg = after[-1].bg;
          c.flags = after[-1].flags;
        }
      }
      if (narrow) {
        c.ch = chars()[i];
        if (wrap && i + 1 == columns) c.flags |= flags::kWrapline;
        return c;
      }
      const uint32_t v = cells()[i];
      c.ch = char32_t(v & 0x1fffff);
      c.flags = uint16_t(c.flags | (v >> 21));
      return c;
    }
  };
  static_assert(alignof(Packed) >= alignof(uint32_t));
  // The marks of a cell's place in the row (wide halves, the wrap). They are kept with each cell
  // because they vary inside one look.
  static constexpr uint16_t kLayout =
      flags::kWrapline | flags::kWideChar | flags::kWideCharSpacer | flags::kLeadingWideCharSpacer;
  static_assert(kLayout < (1u << 11), "the layout marks fit above a 21-bit character");

  Cell packed_cell(size_t i) const {
    if (i >= packed_->count) return Cell{};
    return packed_->cell(i);
  }
  void unpack();
  void drop_packed();
  RowStore* store() const { return static_cast<RowStore*>(cells_.get_allocator().resource()); }
  static_assert(alignof(Look) == alignof(uint32_t) && alignof(ExtraRef) <= alignof(Look));
  static size_t cells_bytes(size_t count, bool narrow) {
    return narrow ? (count + alignof(Look) - 1) & ~(alignof(Look) - 1) : count * sizeof(uint32_t);
  }
  static size_t packed_bytes(size_t count, bool narrow, size_t looks = 0, size_t extras = 0) {
    return sizeof(Packed) + cells_bytes(count, narrow) + looks * sizeof(Look) + extras * sizeof(ExtraRef);
  }
  enum class Form { kNone, kNarrow, kWide };
  // What the encoding found out besides the characters.
  struct Seen {
    bool one_look = true;
    bool extras = false;
  };
  // Whether the cell has the (masked) look: everything but its character, layout marks and side
  // entry must match.
  static bool matches(const Cell& c, const Cell& look) {
    return c.fg == look.fg && c.bg == look.bg && uint16_t(c.flags & ~kLayout) == look.flags;
  }
  static Form encode_narrow(const Cell* in, size_t n, size_t columns, const Cell& look, Packed* p, Seen& seen);
  static bool encode_wide(const Cell* in, size_t n, const Cell& look, Packed* p, Seen& seen);
  static size_t find_looks(const Cell* in, size_t n, Cell look, uint16_t* starts);
  static void list_looks_and_extras(const Cell* in, const uint16_t* starts, Packed* p);

  std::pmr::vector<Cell> cells_;  // empty while packed
  Packed* packed_ = nullptr;
};

}  // namespace korvane::vt
