/*
 * Gives the widths of a whole run of characters, with the results char_width() would give one at a
 * time. The first call of char_widths() picks the routine for the processor, and later calls reuse
 * it. With AVX2, eight characters at a time go through both table levels, and a shorter last
 * vector takes the remainder.
 */
#include "vt/width.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korvane::vt {
namespace {

void widths_one_by_one(const char32_t* s, size_t n, int* widths, int zero) {
  for (size_t i = 0; i < n; ++i) {
    const int w = char_width(s[i]);
    widths[i] = w == 0 ? zero : w;
  }
}

#if defined(__x86_64__) || defined(__i386__)

#define KORVANE_AVX2 __attribute__((target("avx2")))

// The two look-ups of char_width() as gathers of the 32-bit words that hold the entries.
KORVANE_AVX2 inline __m256i widths_of(__m256i raw, __m256i zero_as) {
  using namespace width_detail;
  // The shifts and masks below have these sizes built in: 256 characters to a block, 16 words to a
  // block.
  static_assert(kBlockChars == 256 && kBlockBytes == 64);
  const int* index = reinterpret_cast<const int*>(kBlockIndex);
  const int* blocks = reinterpret_cast<const int*>(kBlocks);
  const __m256i three = _mm256_set1_epi32(3);
  // Clamping keeps the gathers inside the tables; lanes it changed are marked in `beyond`.
  const __m256i c = _mm256_min_epu32(raw, _mm256_set1_epi32(0x10ffff));
  const __m256i beyond = _mm256_xor_si256(_mm256_cmpeq_epi32(c, raw), _mm256_set1_epi32(-1));
  // The block's number: byte (c >> 8) % 4 of index word c >> 10.
  const __m256i word = _mm256_i32gather_epi32(index, _mm256_srli_epi32(c, 10), 4);
  // For U+4E2D, c >> 8 is 78: index word 19, byte 2, so a shift of 16.
  const __m256i byte_at = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(c, 8), three), 3);
  const __m256i block = _mm256_and_si256(_mm256_srlv_epi32(word, byte_at), _mm256_set1_epi32(0xff));
  // Its 16 words of 16 characters each.
  const __m256i at =
      _mm256_add_epi32(_mm256_slli_epi32(block, 4), _mm256_srli_epi32(_mm256_and_si256(c, _mm256_set1_epi32(0xff)), 4));
  const __m256i bits = _mm256_i32gather_epi32(blocks, at, 4);
  // U+4E2D has low byte 45: word 2 of its block, character 13 there, so a shift of 26.
  const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(c, _mm256_set1_epi32(15)), 1);
  __m256i w = _mm256_and_si256(_mm256_srlv_epi32(bits, shift), three);
  w = _mm256_blendv_epi8(w, zero_as, _mm256_cmpeq_epi32(w, _mm256_setzero_si256()));
  // Comes last, so that a clamped lane gives 1 whatever was looked up for U+10FFFF.
  return _mm256_blendv_epi8(w, _mm256_set1_epi32(1), beyond);
}

KORVANE_AVX2 void widths_avx2(const char32_t* s, size_t n, int* widths, int zero) {
  const __m256i zero_as = _mm256_set1_epi32(zero);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(widths + i), widths_of(c, zero_as));
  }
  if (i < n) {
    // The rest as one vector of fewer lanes: the others are neither read nor written.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(n - i)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i c = _mm256_maskload_epi32(reinterpret_cast<const int*>(s + i), lanes);
    _mm256_maskstore_epi32(widths + i, lanes, widths_of(c, zero_as));
  }
}

#undef KORVANE_AVX2
#endif

using Widths = void (*)(const char32_t*, size_t, int*, int);

Widths chosen_widths() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return &widths_avx2;
#endif
  return &widths_one_by_one;
}

}  // namespace

void char_widths(const char32_t* s, size_t n, int* widths, int zero) {
  static const Widths widths_of = chosen_widths();
  widths_of(s, n, widths, zero);
}

}  // namespace korvane::vt
