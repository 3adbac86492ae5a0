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
    const size_t bytes =
        packed_bytes(other.packed_->count, other.packed_->narrow, other.packed_->looks, other.packed_->extras);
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
  for (uint32_t i = 0; i < p->count; ++i) cells_[i] = p->cell(i);
  RowStore::deallocate_packed(p);
}

void RowCells::assign(size_t n, const Cell& c) {
  // Everything a packed row held is written over, so there is no need to unpack it.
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

#ifdef __SSE2__
namespace {

// A cell's four words: character, foreground, background, then marks and side entry. Masking a
// cell's words with `keep` leaves what must match the look; `want` is the look masked the same way.
static_assert(offsetof(Cell, flags) == 12 && offsetof(Cell, extra) == 14);

struct LookCheck {
  LookCheck(const Cell& masked_look, uint16_t layout)
      : keep(_mm_set_epi32(int(uint16_t(~layout)), -1, -1, 0)),
        want(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&masked_look))) {}
  __m128i off(__m128i cell) const { return _mm_xor_si128(_mm_and_si128(cell, keep), want); }
  __m128i keep;
  __m128i want;
};

bool all_zero(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xffff;
}

// Four cells' characters and marks words, each gathered into one vector.
struct Four {
  explicit Four(const Cell* in) {
    a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
    c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2));
    d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3));
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b);  // ch a, ch b, fg a, fg b
    const __m128i cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b);  // bg a, bg b, marks a, marks b
    const __m128i cd_hi = _mm_unpackhi_epi32(c, d);
    chs = _mm_unpacklo_epi64(ab_lo, cd_lo);
    marks = _mm_unpackhi_epi64(ab_hi, cd_hi);
  }
  __m128i off(const LookCheck& look) const {
    return _mm_or_si128(_mm_or_si128(look.off(a), look.off(b)), _mm_or_si128(look.off(c), look.off(d)));
  }
  __m128i a, b, c, d, chs, marks;
};

}  // namespace
#endif

// Both encoders check, while they encode, whether every cell has the first cell's look. The narrow
// encoder gives up in favour of the wide one at the first four cells that need the wide form.
RowCells::Form RowCells::encode_narrow(const Cell* in, size_t n, size_t columns, const Cell& look, Packed* p,
                                       Seen& seen) {
  uint8_t* out = p->chars();
  size_t i = 0;
#ifdef __SSE2__
  // The last column may carry the wrap mark, so it is checked apart, with the tail.
  const size_t body = n == columns ? n - 1 : n;
  const LookCheck check(look, kLayout);
  const __m128i layout = _mm_set1_epi32(kLayout);
  __m128i bad = _mm_setzero_si128();
  __m128i marks = _mm_setzero_si128();
  // Nonzero for what no narrow cell has: a character from 256 on, or layout marks.
  auto wide = [&](const Four& f) { return _mm_or_si128(_mm_srli_epi32(f.chs, 8), _mm_and_si128(f.marks, layout)); };
  // Most rows that are not narrow show it in their first cell, so they give up before any vector
  // work.
  if (body > 0 && (in[0].ch >= 256 || (in[0].flags & kLayout) != 0)) return Form::kWide;
  for (; i + 16 <= body; i += 16) {
    const Four f0(in + i), f1(in + i + 4), f2(in + i + 8), f3(in + i + 12);
    bad = _mm_or_si128(
        bad, _mm_or_si128(_mm_or_si128(f0.off(check), f1.off(check)), _mm_or_si128(f2.off(check), f3.off(check))));
    marks = _mm_or_si128(marks, _mm_or_si128(_mm_or_si128(f0.marks, f1.marks), _mm_or_si128(f2.marks, f3.marks)));
    if (!all_zero(_mm_or_si128(_mm_or_si128(wide(f0), wide(f1)), _mm_or_si128(wide(f2), wide(f3))))) {
      return Form::kWide;
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(f0.chs, f1.chs), _mm_packs_epi32(f2.chs, f3.chs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
  }
  for (; i + 4 <= body; i += 4) {
    const Four f(in + i);
    bad = _mm_or_si128(bad, f.off(check));
    marks = _mm_or_si128(marks, f.marks);
    if (!all_zero(wide(f))) return Form::kWide;
    const __m128i words = _mm_packs_epi32(f.chs, f.chs);
    const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
    std::memcpy(out + i, &bytes, sizeof bytes);
  }
  seen.one_look = all_zero(bad);
  seen.extras = !all_zero(_mm_srli_epi32(marks, 16));
#else
  seen = Seen{};
#endif
  for (; i < n; ++i) {
    const Cell& c = in[i];
    const uint16_t allowed = i + 1 == columns ? flags::kWrapline : 0;
    if (c.ch >= 256 || (c.flags & kLayout & ~allowed) != 0) return Form::kWide;
    seen.one_look &= matches(c, look);
    seen.extras |= c.extra != 0;
    out[i] = uint8_t(c.ch);
  }
  p->wrap = n == columns && (in[n - 1].flags & flags::kWrapline);
  return Form::kNarrow;
}

bool RowCells::encode_wide(const Cell* in, size_t n, const Cell& look, Packed* p, Seen& seen) {
  uint32_t* out = p->cells();
  uint32_t chars = 0;
  size_t i = 0;
#ifdef __SSE2__
  const LookCheck check(look, kLayout);
  const __m128i layout = _mm_set1_epi32(kLayout);
  __m128i bad = _mm_setzero_si128();
  __m128i high = _mm_setzero_si128();
  __m128i marks = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    const Four f(in + i);
    bad = _mm_or_si128(bad, f.off(check));
    high = _mm_or_si128(high, f.chs);
    marks = _mm_or_si128(marks, f.marks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(f.chs, _mm_slli_epi32(_mm_and_si128(f.marks, layout), 21)));
  }
  alignas(16) uint32_t words[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(words), high);
  chars = words[0] | words[1] | words[2] | words[3];
  seen.one_look = all_zero(bad);
  seen.extras = !all_zero(_mm_srli_epi32(marks, 16));
#else
  seen = Seen{};
#endif
  for (; i < n; ++i) {
    const Cell& c = in[i];
    seen.one_look &= matches(c, look);
    seen.extras |= c.extra != 0;
    chars |= uint32_t(c.ch);
    out[i] = uint32_t(c.ch) | (uint32_t(c.flags & kLayout) << 21);
  }
  return (chars >> 21) == 0;
}

// Writes into `starts` the columns where a look other than the one before starts, and returns how
// many, or kMaxLooks when there are more than a row can list. Four cells are compared with the
// current look at once.
size_t RowCells::find_looks(const Cell* in, size_t n, Cell look, uint16_t* starts) {
  size_t k = 0;
  auto step = [&](size_t i) {
    if (matches(in[i], look)) return true;
    if (k == kMaxLooks - 1) return false;
    look.fg = in[i].fg;
    look.bg = in[i].bg;
    look.flags = uint16_t(in[i].flags & ~kLayout);
    starts[k++] = uint16_t(i);
    return true;
  };
  size_t i = 1;
#ifdef __SSE2__
  LookCheck check(look, kLayout);
  for (; i + 4 <= n; i += 4) {
    if (all_zero(Four(in + i).off(check))) continue;
    for (size_t j = i; j < i + 4; ++j) {
      if (!step(j)) return kMaxLooks;
    }
    check = LookCheck(look, kLayout);
  }
#endif
  for (; i < n; ++i) {
    if (!step(i)) return kMaxLooks;
  }
  return k;
}

void RowCells::list_looks_and_extras(const Cell* in, const uint16_t* starts, Packed* p) {
  Look* look = p->look_list();
  for (size_t k = 0; k < p->looks; ++k) {
    const Cell& c = in[starts[k]];
    look[k] = Look{starts[k], uint16_t(c.flags & ~kLayout), c.fg, c.bg};
  }
  ExtraRef* ref = p->refs();
  for (size_t i = 0; p->extras > 0 && i < p->count; ++i) {
    if (in[i].extra != 0) *ref++ = ExtraRef{uint16_t(i), in[i].extra};
  }
}

bool RowCells::pack(size_t used, RowCells* heir) {
  if (packed_) return true;
  if (cells_.empty() || cells_.size() > UINT16_MAX) return false;
  size_t n = std::min(used, cells_.size());
  while (n > 0 && is_default_blank(cells_[n - 1])) --n;
  const size_t wide_bytes = packed_bytes(n, false);
  if (wide_bytes > RowStore::kMaxPackedBytes) return false;
  const Cell* in = cells_.data();
  Cell look = n > 0 ? in[0] : Cell{};
  look.ch = 0;
  look.flags = uint16_t(look.flags & ~kLayout);
  look.extra = 0;
  // Take room for the wide form with one look. A row that needs less gives back the end, one that
  // needs more moves to a larger block, and one that turns out not to pack gives the block back.
  RowStore* const rows = store();
  auto* p = static_cast<Packed*>(rows->allocate_packed(wide_bytes));
  Seen seen;
  Form form = encode_narrow(in, n, cells_.size(), look, p, seen);
  if (form == Form::kWide && !encode_wide(in, n, look, p, seen)) form = Form::kNone;
  uint16_t starts[kMaxLooks - 1];
  const size_t more_looks = seen.one_look || form == Form::kNone ? 0 : find_looks(in, n, look, starts);
  size_t extras = 0;
  if (seen.extras) {
    for (size_t i = 0; i < n; ++i) extras += in[i].extra != 0;
  }
  const bool narrow = form == Form::kNarrow;
  const size_t bytes = packed_bytes(n, narrow, more_looks, extras);
  if (form == Form::kNone || more_looks >= kMaxLooks || bytes > RowStore::kMaxPackedBytes) {
    RowStore::deallocate_packed(p);
    return false;
  }
  if (bytes > wide_bytes) {
    auto* larger = static_cast<Packed*>(rows->allocate_packed(bytes));
    std::memcpy(larger, p, packed_bytes(n, narrow));
    RowStore::deallocate_packed(p);
    p = larger;
  } else {
    rows->shrink_last_packed(p, wide_bytes, bytes);
  }
  p->fg = look.fg;
  p->bg = look.bg;
  p->count = uint16_t(n);
  p->columns = uint16_t(cells_.size());
  p->flags = look.flags;
  p->looks = uint16_t(more_looks);
  p->extras = uint16_t(extras);
  p->narrow = narrow;
  if (!narrow) p->wrap = false;
  if (more_looks > 0 || extras > 0) list_looks_and_extras(in, starts, p);
  if (heir != nullptr && heir->cells_.get_allocator() == cells_.get_allocator()) {
    // This row's whole cells go on to the heir as they are, and the heir's own go back to the
    // store.
    heir->drop_packed();
    heir->cells_.swap(cells_);
  }
  std::pmr::vector<Cell>(cells_.get_allocator()).swap(cells_);
  packed_ = p;
  return true;
}

}  // namespace korvane::vt
