#include "vt/row_cells.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
#endif
#include <new>
#include <utility>

namespace korvane::vt {
namespace {

bool is_default_blank(const Cell& c) {
  return c.ch == U' ' && c.fg == Color::default_fg() && c.bg == Color::default_bg() && c.flags == 0 && c.extra == 0;
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))

__attribute__((target("avx2"))) inline __m256i differs(__m256i cells, __m256i keep, __m256i want) {
  return _mm256_xor_si256(_mm256_and_si256(cells, keep), want);
}

// RowCells::pack's loop eight cells at a time, two in each vector: encodes the first cells of
// `in` in multiples of eight and returns how many, or-ing into `bad` what of them differs from
// `want` under `keep` and into `high` their characters.
__attribute__((target("avx2"))) size_t pack_avx2(const Cell* in, size_t n, uint32_t* out, __m128i keep,
                                                 __m128i want, uint32_t layout_marks, __m128i& bad, __m128i& high) {
  const __m256i keep2 = _mm256_broadcastsi128_si256(keep);
  const __m256i want2 = _mm256_broadcastsi128_si256(want);
  const __m256i layout = _mm256_set1_epi32(int(layout_marks));
  // Where the characters of cells 0, 2, 4, 6 | 1, 3, 5, 7 go.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i bad2 = _mm256_setzero_si256();
  __m256i high2 = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 2));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 4));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 6));
    bad2 = _mm256_or_si256(bad2, _mm256_or_si256(_mm256_or_si256(differs(a, keep2, want2), differs(b, keep2, want2)),
                                                 _mm256_or_si256(differs(c, keep2, want2), differs(d, keep2, want2))));
    const __m256i chs = _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(a, b), _mm256_unpacklo_epi32(c, d));
    const __m256i marks = _mm256_unpackhi_epi64(_mm256_unpackhi_epi32(a, b), _mm256_unpackhi_epi32(c, d));
    high2 = _mm256_or_si256(high2, chs);
    const __m256i v = _mm256_or_si256(chs, _mm256_slli_epi32(_mm256_and_si256(marks, layout), 21));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(v, order));
  }
  bad = _mm_or_si128(bad, _mm_or_si128(_mm256_castsi256_si128(bad2), _mm256_extracti128_si256(bad2, 1)));
  high = _mm_or_si128(high, _mm_or_si128(_mm256_castsi256_si128(high2), _mm256_extracti128_si256(high2, 1)));
  return i;
}

bool has_avx2() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}

#endif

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
#if defined(__x86_64__) || defined(__i386__)
  if (has_avx2()) i = pack_avx2(in, n, out, keep, want, kLayout, bad, high);
#endif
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
