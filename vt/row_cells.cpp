#include "vt/row_cells.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace korvane::vt {
namespace {

bool is_default_blank(const Cell& c) {
  return c.ch == U' ' && c.fg == Color::default_fg() && c.bg == Color::default_bg() && c.flags == 0 && c.extra == 0;
}

}  // namespace

RowCells::RowCells(const RowCells& other, RowStore* store) : cells_(other.cells_, store) {
  if (other.packed_) {
    const size_t bytes = packed_bytes(other.packed_->count);
    packed_ = static_cast<Packed*>(store->allocate_packed(bytes));
    std::copy_n(reinterpret_cast<const char*>(other.packed_), bytes, reinterpret_cast<char*>(packed_));
  }
}

RowCells& RowCells::operator=(RowCells&& other) noexcept {
  if (this != &other) {
    drop_packed();
    cells_ = std::move(other.cells_);
    packed_ = std::exchange(other.packed_, nullptr);
  }
  return *this;
}

void RowCells::drop_packed() {
  if (packed_) RowStore::deallocate_packed(packed_, packed_bytes(packed_->count));
  packed_ = nullptr;
}

void RowCells::unpack() {
  Packed* p = packed_;
  packed_ = nullptr;
  cells_.assign(p->columns, Cell{});
  for (uint32_t i = 0; i < p->count; ++i) {
    const uint32_t v = p->cells()[i];
    cells_[i] = Cell{char32_t(v & 0x1fffff), p->fg, p->bg, uint16_t(p->flags | (v >> 21)), 0};
  }
  RowStore::deallocate_packed(p, packed_bytes(p->count));
}

void RowCells::assign(size_t n, const Cell& c) {
  // What a packed row held is written over: no need to unpack it.
  drop_packed();
  cells_.assign(n, c);
}

void RowCells::resize(size_t n, const Cell& c) {
  if (packed_) unpack();
  cells_.resize(n, c);
}

void RowCells::reserve(size_t n) {
  if (packed_) unpack();
  cells_.reserve(n);
}

void RowCells::push_back(const Cell& c) {
  if (packed_) unpack();
  cells_.push_back(c);
}

bool RowCells::pack(size_t used, RowCells* heir) {
  if (packed_) return true;
  if (cells_.empty()) return false;
  size_t n = std::min(used, cells_.size());
  while (n > 0 && is_default_blank(cells_[n - 1])) --n;
  const Cell look = n > 0 ? cells_[0] : Cell{};
  const uint16_t style = uint16_t(look.flags & ~kLayout);
  auto* p = static_cast<Packed*>(store()->allocate_packed(packed_bytes(uint32_t(n))));
  uint32_t* out = p->cells();
  // Encodes as it checks, without a branch a cell; a row that turns out not to pack gives the
  // block back. A cell's second half is its colours, marks and side entry, each to match the look.
  uint64_t look_rest;
  {
    Cell t = look;
    t.flags = style;
    t.extra = 0;
    std::memcpy(&look_rest, reinterpret_cast<const char*>(&t) + 8, 8);
  }
  const uint64_t rest_mask = ~(uint64_t(kLayout) << 32);
  uint64_t bad = 0;
  const Cell* in = cells_.data();
  for (size_t i = 0; i < n; ++i) {
    uint64_t rest;
    std::memcpy(&rest, reinterpret_cast<const char*>(in + i) + 8, 8);
    const uint32_t ch = uint32_t(in[i].ch);
    bad |= ((rest & rest_mask) ^ look_rest) | uint64_t(in[i].fg != look.fg) | uint64_t(ch >> 21);
    out[i] = ch | (uint32_t(in[i].flags & kLayout) << 21);
  }
  if (bad != 0) {
    RowStore::deallocate_packed(p, packed_bytes(uint32_t(n)));
    return false;
  }
  p->fg = look.fg;
  p->bg = look.bg;
  p->count = uint32_t(n);
  p->columns = uint32_t(cells_.size());
  p->flags = style;
  if (heir != nullptr && heir->cells_.get_allocator() == cells_.get_allocator()) {
    // The whole cells go on to the heir as they are, the heir's own back to the store.
    heir->drop_packed();
    heir->cells_.swap(cells_);
  }
  std::pmr::vector<Cell>(cells_.get_allocator()).swap(cells_);
  packed_ = p;
  return true;
}

size_t RowCells::bytes() const {
  if (packed_) return sizeof(Packed) + packed_->count * sizeof(uint32_t);
  return cells_.capacity() * sizeof(Cell);
}

}  // namespace korvane::vt
