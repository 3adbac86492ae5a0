#include "vt/utf8_blocks.h"

// x86 with SSE2: a decoder of 16-byte windows, and one of 32 where AVX2 is there.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define KORVANE_X86_BLOCKS 1
#include <immintrin.h>

#include <array>
#endif

namespace korvane::vt {
namespace {

#ifdef KORVANE_X86_BLOCKS

// For the character ends among eight lanes (one bit each): the lanes, in order, that hold them.
constexpr std::array<std::array<uint8_t, 8>, 256> make_compress() {
  std::array<std::array<uint8_t, 8>, 256> t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if (m & (1 << lane)) t[size_t(m)][size_t(k++)] = uint8_t(lane);
    }
  }
  return t;
}
alignas(64) constexpr std::array<std::array<uint8_t, 8>, 256> kCompress = make_compress();

// Lane j of byte group g (the 32-bit lane for window byte i = 4g + j) gathers bytes i, i-1, i-2
// and i-3 of a source that starts at window byte `from`: a character that ends at i, last byte
// first. Bytes before the window read as zero.
constexpr std::array<uint8_t, 32> make_gather(int first_group, int from) {
  std::array<uint8_t, 32> t{};
  for (int half = 0; half < 2; ++half) {
    for (int lane = 0; lane < 4; ++lane) {
      for (int b = 0; b < 4; ++b) {
        const int i = 4 * (first_group + half) + lane - b - from;
        t[size_t(16 * half + 4 * lane + b)] = i < 0 ? 0x80 : uint8_t(i);
      }
    }
  }
  return t;
}
// Groups 0-1 and 2-3 from window bytes 0-15, 4-5 from bytes 12-27, 6-7 from bytes 16-31.
alignas(32) constexpr std::array<uint8_t, 32> kGathers[4] = {make_gather(0, 0), make_gather(2, 0), make_gather(4, 12),
                                                             make_gather(6, 16)};

// What each high nibble makes of a byte: the bits it gives its character, where continuation
// bytes keep their marker bit, which tells them apart once gathered. Bit 4 is clear only for
// leads of three and four bytes, bit 3 only for leads of four.
alignas(16) constexpr uint8_t kPayload[16] = {0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f,
                                              0xff, 0xff, 0xff, 0xff, 0x1f, 0x1f, 0x0f, 0x07};

// Leads the byte-wise decoder refuses or drops, from the lead's two nibbles and the high nibble
// of the byte after it: a byte is refused when the three entries share a bit. Bits: C0 and C1
// (overlong), E0 + 80-9F (overlong), F0 + 80-8F (overlong), F4 + 90-BF (past U+10FFFF), F5-FF,
// ED + A0-BF (surrogates), C2 + 80-9F (C1 controls).
enum : uint8_t { kOver2 = 1, kOver3 = 2, kOver4 = 4, kTooLarge = 8, kNoLead = 16, kSurrogate = 32, kC1 = 64 };
alignas(16) constexpr uint8_t kLeadHigh[16] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOver2 | kC1, 0, kOver3 | kSurrogate, kOver4 | kTooLarge | kNoLead};
alignas(16) constexpr uint8_t kLeadLow[16] = {kOver2 | kOver3 | kOver4,
                                              kOver2,
                                              kC1,
                                              0,
                                              kTooLarge,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead,
                                              kNoLead | kSurrogate,
                                              kNoLead,
                                              kNoLead};
constexpr uint8_t kAnyNext = kOver2 | kNoLead;
alignas(16) constexpr uint8_t kNextHigh[16] = {kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext | kOver3 | kOver4 | kC1,
                                               kAnyNext | kOver3 | kTooLarge | kC1,
                                               kAnyNext | kTooLarge | kSurrogate,
                                               kAnyNext | kTooLarge | kSurrogate,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext,
                                               kAnyNext};

// A window of 32 bytes from a lead byte at a time. Masks of its lead and continuation bytes say
// where characters start and which continuations the leads ask for; the window is taken up to
// its last character start (at most the first ASCII byte) when those agree and no lead is one
// the byte-wise decoder would refuse or drop. Every byte position then gets the code point of a
// character ending there, made from the four bytes up to it, and the positions where characters
// do end are packed together.
#define KORVANE_AVX2 __attribute__((target("avx2,popcnt,bmi")))

// A table of 16 in both halves.
KORVANE_AVX2 inline __m256i table(const uint8_t* t) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)));
}

// Code points of the characters that end in each lane of two groups.
KORVANE_AVX2 inline __m256i code_points(__m256i window, __m256i gather) {
  const __m256i g = _mm256_shuffle_epi8(window, gather);
  // A lane's character runs from its first byte up to its lead, the first byte without the
  // continuation marker: a mask up to that marker bit.
  const __m256i leads = _mm256_andnot_si256(g, _mm256_set1_epi32(int(0x80808080u)));
  const __m256i upto = _mm256_xor_si256(leads, _mm256_sub_epi32(leads, _mm256_set1_epi32(1)));
  const __m256i bits = _mm256_and_si256(_mm256_and_si256(g, upto), _mm256_set1_epi8(0x3f));
  const __m256i pairs = _mm256_maddubs_epi16(bits, _mm256_set1_epi16(0x4001));  // b0 + b1 << 6
  return _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x10000001));               // w0 + w1 << 12
}

// Stores the lanes where characters end (one bit each) together.
KORVANE_AVX2 inline char32_t* put(char32_t* o, __m256i lanes, uint32_t ends) {
  const __m256i order = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kCompress[ends].data())));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permutevar8x32_epi32(lanes, order));
  return o + __builtin_popcount(ends);
}

KORVANE_AVX2 Utf8Blocks decode_avx2(const uint8_t* p, const uint8_t* end, char32_t* out, size_t room) {
  char32_t* o = out;
  __m256i gathers[4];
  for (int i = 0; i < 4; ++i) gathers[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kGathers[i].data()));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  while (end - p >= 33 && room - size_t(o - out) >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high_nibbles = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i payload = _mm256_shuffle_epi8(table(kPayload), high_nibbles);
    // Bit i tells of byte i.
    const uint64_t high = uint32_t(_mm256_movemask_epi8(v));
    const uint64_t cont = uint32_t(_mm256_movemask_epi8(payload));
    const uint64_t leads = high & ~cont;
    const uint64_t three = ~uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(payload, 3)))) & leads;
    const uint64_t four = ~uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(payload, 4)))) & leads;
    const uint64_t ascii_at = uint64_t(__builtin_ctzll(~high));  // at most 32
    const uint64_t starts = (~cont & 0xffffffffu) | (uint64_t((p[32] & 0xc0) != 0x80) << 32);
    const uint64_t cuts = starts & ((uint64_t(2) << ascii_at) - 1) & ~uint64_t(1);
    if ((leads & 1) == 0 || cuts == 0) break;
    const uint64_t n = 63 - uint64_t(__builtin_clzll(cuts));
    const uint64_t expected = (leads << 1) | (three << 2) | (four << 3);
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i refused =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(table(kLeadHigh), high_nibbles),
                                          _mm256_shuffle_epi8(table(kLeadLow), _mm256_and_si256(v, nibble))),
                         _mm256_shuffle_epi8(table(kNextHigh), _mm256_and_si256(_mm256_srli_epi16(next, 4), nibble)));
    const uint64_t bad = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(refused, _mm256_setzero_si256())));
    if (((cont ^ expected) & ((uint64_t(2) << n) - 1)) != 0 || (bad & ((uint64_t(1) << n) - 1)) != 0) break;

    const __m256i bits = _mm256_and_si256(v, payload);
    const __m128i bits_low = _mm256_castsi256_si128(bits);
    const __m128i bits_high = _mm256_extracti128_si256(bits, 1);
    const __m256i first = _mm256_broadcastsi128_si256(bits_low);
    const __m256i middle = _mm256_broadcastsi128_si256(_mm_alignr_epi8(bits_high, bits_low, 12));
    const __m256i last = _mm256_broadcastsi128_si256(bits_high);
    const uint64_t ends = (starts >> 1) & ((uint64_t(1) << n) - 1);
    o = put(o, code_points(first, gathers[0]), uint32_t(ends & 0xff));
    o = put(o, code_points(first, gathers[1]), uint32_t((ends >> 8) & 0xff));
    o = put(o, code_points(middle, gathers[2]), uint32_t((ends >> 16) & 0xff));
    o = put(o, code_points(last, gathers[3]), uint32_t(ends >> 24));
    p += n;
  }
  return {p, size_t(o - out)};
}

#undef KORVANE_AVX2

// What a lead byte from 0xc0 says of its character: its length, the bits it gives, the
// continuation bytes it asks for (one bit each) and whether it leads nothing (c0, c1, f5-ff).
struct Utf8Lead {
  uint8_t len;
  uint8_t bits;
  uint8_t conts;
  uint8_t invalid;
};
constexpr std::array<Utf8Lead, 64> make_utf8_leads() {
  std::array<Utf8Lead, 64> t{};
  for (int b = 0xc0; b <= 0xff; ++b) {
    const uint8_t len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
    t[size_t(b - 0xc0)] = {len, uint8_t(0x7f >> len), uint8_t((1u << (len - 1)) - 1), uint8_t(b < 0xc2 || b > 0xf4)};
  }
  return t;
}
constexpr std::array<Utf8Lead, 64> kUtf8Leads = make_utf8_leads();
constexpr char32_t kUtf8Min[5] = {0, 0, 0x80, 0x800, 0x10000};

// For processors without AVX2: a window of 16 bytes at a time, its characters one by one from
// the masks of its lead and continuation bytes, so that no character waits on the length of the
// one before; one compare checks that the continuation bytes are exactly those the leads ask for.
Utf8Blocks decode_sse2(const uint8_t* p, const uint8_t* end, char32_t* out, size_t room) {
  size_t n = 0;
  while (end - p >= 33 && room - n >= 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    // Bit i tells of byte i. Signed compares: bytes from 0x80 are negative, and continuation
    // bytes (0x80-0xbf) are the only ones below -64.
    const __m128i below = _mm_set1_epi8(char(0xc0));
    const uint32_t high = uint32_t(_mm_movemask_epi8(lo)) | (uint32_t(_mm_movemask_epi8(hi)) << 16);
    const uint32_t cont = uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(lo, below))) |
                          (uint32_t(_mm_movemask_epi8(_mm_cmplt_epi8(hi, below))) << 16);
    const uint32_t ascii_at = high == 0xffffffffu ? 32 : uint32_t(__builtin_ctz(~high));
    // Characters that start in the first 16 bytes, before any ASCII byte.
    uint32_t leads = high & ~cont & (ascii_at >= 16 ? 0xffffu : (1u << ascii_at) - 1);
    uint32_t expected = 0;  // the continuation bytes the leads ask for
    uint32_t after = 0;
    uint32_t bad = 0;
    size_t m = n;
    while (leads != 0) {
      const uint32_t i = uint32_t(__builtin_ctz(leads));
      leads &= leads - 1;
      const uint8_t* q = p + i;
      const Utf8Lead lead = kUtf8Leads[q[0] - 0xc0];
      bad |= lead.invalid;
      expected |= uint32_t(lead.conts) << (i + 1);
      after = i + lead.len;
      const char32_t c =
          ((char32_t(q[0] & lead.bits) << 18) | ((q[1] & 0x3fu) << 12) | ((q[2] & 0x3fu) << 6) | (q[3] & 0x3fu)) >>
          (24 - 6 * lead.len);
      // Overlong forms, surrogates, what lies past U+10FFFF and C1 controls are left to the
      // byte-wise decoder.
      bad |= uint32_t(c < kUtf8Min[lead.len] || char32_t(c - 0xd800) < 0x800 || c > 0x10ffff || c < 0xa0);
      out[m++] = c;
    }
    // The window starts with a lead, and every byte up to `after` leads or continues as it should.
    if (bad != 0 || after == 0 || after > ascii_at || (cont & ((1u << after) - 1)) != expected) break;
    n = m;
    p += after;
  }
  return {p, n};
}

constexpr Utf8BlockDecoder kWithAvx2[] = {&decode_avx2, &decode_sse2};
constexpr Utf8BlockDecoder kWithSse2[] = {&decode_sse2};
#endif

}  // namespace

std::span<const Utf8BlockDecoder> utf8_block_decoders() {
#ifdef KORVANE_X86_BLOCKS
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  if (avx2) return kWithAvx2;
  return kWithSse2;
#else
  return {};
#endif
}

Utf8BlockDecoder utf8_block_decoder() {
  static const Utf8BlockDecoder chosen = utf8_block_decoders().empty() ? nullptr : utf8_block_decoders().front();
  return chosen;
}

}  // namespace korvane::vt
