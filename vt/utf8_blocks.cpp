#include "vt/utf8_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>
#endif

namespace korvane::vt {
namespace {

#if defined(__x86_64__) || defined(__i386__)

using Shuffle = std::array<uint8_t, 16>;

// For the character ends among four lanes (one bit each): the shuffle that moves the code points
// of those lanes to the front.
constexpr std::array<Shuffle, 16> make_compress() {
  std::array<Shuffle, 16> t{};
  for (int m = 0; m < 16; ++m) {
    int k = 0;
    for (int lane = 0; lane < 4; ++lane) {
      if ((m & (1 << lane)) == 0) continue;
      for (int b = 0; b < 4; ++b) t[size_t(m)][size_t(4 * k + b)] = uint8_t(4 * lane + b);
      ++k;
    }
    for (; k < 4; ++k) {
      for (int b = 0; b < 4; ++b) t[size_t(m)][size_t(4 * k + b)] = 0x80;
    }
  }
  return t;
}
alignas(16) constexpr std::array<Shuffle, 16> kCompress = make_compress();

// Lane j of byte group g (the 32-bit lane for window byte i = 4g + j) gathers bytes i, i-1, i-2
// and i-3: a character that ends at i, last byte first. Bytes before the window read as zero.
constexpr std::array<uint8_t, 32> make_gather(int first_group) {
  std::array<uint8_t, 32> t{};
  for (int half = 0; half < 2; ++half) {
    for (int lane = 0; lane < 4; ++lane) {
      for (int b = 0; b < 4; ++b) {
        const int i = 4 * (first_group + half) + lane - b;
        t[size_t(16 * half + 4 * lane + b)] = i < 0 ? 0x80 : uint8_t(i);
      }
    }
  }
  return t;
}
alignas(32) constexpr std::array<uint8_t, 32> kGatherLow = make_gather(0);
alignas(32) constexpr std::array<uint8_t, 32> kGatherHigh = make_gather(2);

// The bits a byte gives its character, by its high nibble; continuation bytes keep their marker
// bit, which tells them apart once gathered.
alignas(16) constexpr uint8_t kPayload[16] = {0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f,
                                              0xff, 0xff, 0xff, 0xff, 0x1f, 0x1f, 0x0f, 0x07};

// A window of 16 bytes from a lead byte at a time. Masks of its lead and continuation bytes say
// where characters start and which continuations the leads ask for; the window is taken up to
// its last character start (at most the first ASCII byte) when those agree and no lead is one
// the byte-wise decoder would refuse or drop. Every byte position then gets the code point of a
// character ending there, made from the four bytes up to it, and the positions where characters
// do end are packed together.
#define KORVANE_AVX2 __attribute__((target("avx2,popcnt,bmi")))

KORVANE_AVX2 inline __m128i byte(unsigned b) { return _mm_set1_epi8(char(b)); }

// Code points of the characters that end in each lane of two groups.
KORVANE_AVX2 inline __m256i code_points(__m256i window, __m256i gather) {
  const __m256i g = _mm256_shuffle_epi8(window, gather);
  // Byte k of a lane belongs to the character when bytes 0 to k-1 all continue it.
  const __m256i cont = _mm256_cmpgt_epi8(_mm256_setzero_si256(), g);
  __m256i m = _mm256_or_si256(_mm256_slli_epi32(cont, 8), _mm256_set1_epi32(0xff));
  m = _mm256_and_si256(m, _mm256_or_si256(_mm256_slli_epi32(m, 8), _mm256_set1_epi32(0xff)));
  m = _mm256_and_si256(m, _mm256_or_si256(_mm256_slli_epi32(m, 16), _mm256_set1_epi32(0xffff)));
  const __m256i bits = _mm256_and_si256(g, _mm256_and_si256(m, _mm256_set1_epi8(0x3f)));
  const __m256i pairs = _mm256_maddubs_epi16(bits, _mm256_set1_epi16(0x4001));  // b0 + b1 << 6
  return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x10000001));               // w0 + w1 << 12
}

// Stores the lanes where characters end (one bit each) together.
KORVANE_AVX2 inline char32_t* put(char32_t* o, __m128i lanes, uint32_t ends) {
  const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress[ends].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(lanes, s));
  return o + __builtin_popcount(ends);
}

KORVANE_AVX2 inline __m128i is(__m128i v, unsigned b) { return _mm_cmpeq_epi8(v, byte(b)); }

KORVANE_AVX2 Utf8Blocks decode_avx2(const uint8_t* p, const uint8_t* end, char32_t* out, size_t room) {
  char32_t* o = out;
  const __m256i gather_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGatherLow.data()));
  const __m256i gather_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGatherHigh.data()));
  const __m128i payload = _mm_load_si128(reinterpret_cast<const __m128i*>(kPayload));
  while (end - p >= 17 && room - size_t(o - out) >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    // Bit i tells of byte i. Signed compares: bytes from 0x80 are negative.
    const uint32_t high = uint32_t(_mm_movemask_epi8(v));
    const uint32_t cont = uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(v, byte(0xc0))));
    const uint32_t three = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, byte(0xdf)))) & high;
    const uint32_t four = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, byte(0xef)))) & high;
    const uint32_t leads = high & ~cont;
    const uint32_t ascii_at = uint32_t(__builtin_ctz(~high));  // at most 16
    const uint32_t starts = (~cont & 0xffffu) | (uint32_t((p[16] & 0xc0) != 0x80) << 16);
    const uint32_t cuts = starts & ((2u << ascii_at) - 1) & ~1u;
    if ((leads & 1) == 0 || cuts == 0) break;
    const uint32_t n = 31 - uint32_t(__builtin_clz(cuts));
    const uint32_t expected = (leads << 1) | (three << 2) | (four << 3);
    // Leads refused (C0, C1, F5-FF), and those whose second byte makes an overlong form, a
    // surrogate, a character past U+10FFFF or a C1 control.
    const __m128i below_a0 = _mm_cmplt_epi8(next, byte(0xa0));
    const __m128i below_90 = _mm_cmplt_epi8(next, byte(0x90));
    __m128i refused = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v, byte(0xfe)), byte(0xc0)),
                                   _mm_cmpeq_epi8(_mm_max_epu8(v, byte(0xf5)), v));
    refused = _mm_or_si128(refused, _mm_and_si128(_mm_or_si128(is(v, 0xe0), is(v, 0xc2)), below_a0));
    refused = _mm_or_si128(refused, _mm_andnot_si128(below_a0, is(v, 0xed)));
    refused = _mm_or_si128(refused, _mm_and_si128(is(v, 0xf0), below_90));
    refused = _mm_or_si128(refused, _mm_andnot_si128(below_90, is(v, 0xf4)));
    const uint32_t bad = uint32_t(_mm_movemask_epi8(refused));
    if (((cont ^ expected) & ((2u << n) - 1)) != 0 || (bad & ((1u << n) - 1)) != 0) break;

    const __m128i nibbles = _mm_and_si128(_mm_srli_epi16(v, 4), byte(0x0f));
    const __m256i window = _mm256_broadcastsi128_si256(_mm_and_si128(v, _mm_shuffle_epi8(payload, nibbles)));
    const uint32_t ends = (starts >> 1) & ((1u << n) - 1);
    const __m256i low = code_points(window, gather_low);
    const __m256i high_groups = code_points(window, gather_high);
    o = put(o, _mm256_castsi256_si128(low), ends & 15);
    o = put(o, _mm256_extracti128_si256(low, 1), (ends >> 4) & 15);
    o = put(o, _mm256_castsi256_si128(high_groups), (ends >> 8) & 15);
    o = put(o, _mm256_extracti128_si256(high_groups, 1), ends >> 12);
    p += n;
  }
  return {p, size_t(o - out)};
}

#undef KORVANE_AVX2
#endif

}  // namespace

Utf8BlockDecoder utf8_block_decoder() {
#if defined(__x86_64__) || defined(__i386__)
  static const Utf8BlockDecoder chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? &decode_avx2 : nullptr;
  }();
  return chosen;
#else
  return nullptr;
#endif
}

}  // namespace korvane::vt
