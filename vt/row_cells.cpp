#include "vt/row_cells.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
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
  if (packed_) RowStore::deallocate_packed(packed_);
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
  RowStore::deallocate_packed(p);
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
  if (packed_bytes(uint32_t(n)) > RowStore::kMaxPackedBytes) return false;
  const Cell look = n > 0 ? cells_[0] : Cell{};
  const uint16_t style = uint16_t(look.flags & ~kLayout);
  auto* p = static_cast<Packed*>(store()->allocate_packed(packed_bytes(uint32_t(n))));
  uint32_t* out = p->cells();
  // Encodes as it checks, without a branch a cell; a row that turns out not to pack gives the
  // block back. All of a cell but its character and layout marks must match the look.
  Cell masked_look = look;
  masked_look.ch = 0;
  masked_look.flags = style;
  masked_look.extra = 0;
  const Cell* in = cells_.data();
  uint32_t chars = 0;
#ifdef __SSE2__
  // A cell's four words: character, foreground, background, marks and side entry.
  static_assert(offsetof(Cell, flags) == 12 && offsetof(Cell, extra) == 14);
  const __m128i keep = _mm_set_epi32(int(0xffff0000u | uint16_t(~kLayout)), -1, -1, 0);
  const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&masked_look));
  const __m128i layout = _mm_set1_epi32(kLayout);
  __m128i bad = _mm_setzero_si128();
  __m128i high = _mm_setzero_si128();
  size_t i = 0;
  // Four cells at a time: their characters and their marks words gathered into one each.
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 2));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 3));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_or_si128(_mm_xor_si128(_mm_and_si128(a, keep), want),
                                                      _mm_xor_si128(_mm_and_si128(b, keep), want)),
                                         _mm_or_si128(_mm_xor_si128(_mm_and_si128(c, keep), want),
                                                      _mm_xor_si128(_mm_and_si128(d, keep), want))));
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b);  // ch a, ch b, fg a, fg b
    const __m128i cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b);  // bg a, bg b, marks a, marks b
    const __m128i cd_hi = _mm_unpackhi_epi32(c, d);
    const __m128i chs = _mm_unpacklo_epi64(ab_lo, cd_lo);
    const __m128i marks = _mm_unpackhi_epi64(ab_hi, cd_hi);
    high = _mm_or_si128(high, chs);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(chs, _mm_slli_epi32(_mm_and_si128(marks, layout), 21)));
  }
  for (; i < n; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    bad = _mm_or_si128(bad, _mm_xor_si128(_mm_and_si128(v, keep), want));
    out[i] = uint32_t(in[i].ch) | (uint32_t(in[i].flags & kLayout) << 21);
    chars |= uint32_t(in[i].ch);
  }
  {
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), high);
    chars |= words[0] | words[1] | words[2] | words[3];
  }
  const bool fits = _mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) == 0xffff;
#else
  bool fits = true;
  for (size_t i = 0; i < n; ++i) {
    const Cell& c = in[i];
    fits &= c.fg == look.fg && c.bg == look.bg && uint16_t(c.flags & ~kLayout) == style && c.extra == 0;
    chars |= uint32_t(c.ch);
    out[i] = uint32_t(c.ch) | (uint32_t(c.flags & kLayout) << 21);
  }
#endif
  if (!fits || (chars >> 21) != 0) {
    RowStore::deallocate_packed(p);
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
