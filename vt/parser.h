#pragma once

// A DEC/ANSI escape-sequence parser after the VT500-series state diagram: a table of state x byte ->
// (action, next state), resumable at any byte, with UTF-8 decoding in the ground state that keeps a
// character split across chunks. It knows nothing of the screen: a handler receives the actions.
// C1 controls (U+0080 to U+009F) decoded from UTF-8 reach no handler.
//
// A handler provides:
//   void print_ascii(const uint8_t* text, size_t n);   // a run of bytes 0x20-0x7e
//   void print(char32_t c);                            // one decoded character
//   void print_run(const char32_t* text, size_t n);    // decoded characters from 0x80 up
//   void execute(uint8_t c0);
//   void esc_dispatch(std::span<const uint8_t> intermediates, bool ignore, uint8_t final);
//   void csi_dispatch(const Params&, std::span<const uint8_t> intermediates, bool ignore, uint8_t final);
//   void osc_dispatch(std::string_view data, bool overflowed, bool bell_terminated);
//   void dcs_hook(const Params&, std::span<const uint8_t> intermediates, bool ignore, uint8_t final);
//   void dcs_put(uint8_t b);
//   void dcs_unhook();
//   bool pause_requested() const;   // checked after each CSI: true stops advance() right there

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <array>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vt/params.h"
#include "vt/utf8_blocks.h"

namespace korvane::vt {

namespace parser_detail {

enum State : uint8_t {
  kGround,
  kEscape,
  kEscapeIntermediate,
  kCsiEntry,
  kCsiParam,
  kCsiIntermediate,
  kCsiIgnore,
  kDcsEntry,
  kDcsParam,
  kDcsIntermediate,
  kDcsPassthrough,
  kDcsIgnore,
  kOscString,
  kSosPmApcString,
  kStateCount
};

enum Action : uint8_t {
  kNone,
  kPrint,
  kExecute,
  kCollect,
  kParam,
  kEscDispatch,
  kCsiDispatch,
  kPut,
  kOscPut,
  kIgnore,
  kUtf8,
};

struct Entry {
  uint8_t action;
  uint8_t next;
};

using Table = std::array<std::array<Entry, 256>, kStateCount>;

constexpr void set(Table& t, State s, int from, int to, Action a, State next) {
  for (int b = from; b <= to; ++b) t[s][b] = {a, next};
}
constexpr void set_same(Table& t, State s, int from, int to, Action a) {
  set(t, s, from, to, a, s);
}

constexpr Table make_table() {
  Table t{};
  for (int s = 0; s < kStateCount; ++s) {
    set_same(t, State(s), 0, 255, kNone);
  }
  // C0 controls execute in most states.
  for (State s : {kGround, kEscape, kEscapeIntermediate, kCsiEntry, kCsiParam, kCsiIntermediate, kCsiIgnore}) {
    set_same(t, s, 0x00, 0x17, kExecute);
    set_same(t, s, 0x19, 0x19, kExecute);
    set_same(t, s, 0x1c, 0x1f, kExecute);
  }
  for (State s : {kDcsEntry, kDcsParam, kDcsIntermediate, kDcsIgnore, kSosPmApcString}) {
    set_same(t, s, 0x00, 0x17, kIgnore);
    set_same(t, s, 0x19, 0x19, kIgnore);
    set_same(t, s, 0x1c, 0x1f, kIgnore);
  }
  // Ground: printable bytes; bytes from 0x80 start or continue UTF-8.
  set_same(t, kGround, 0x20, 0x7f, kPrint);
  set_same(t, kGround, 0x80, 0xff, kUtf8);
  set_same(t, kGround, 0x7f, 0x7f, kIgnore);

  // Escape.
  set(t, kEscape, 0x20, 0x2f, kCollect, kEscapeIntermediate);
  set(t, kEscape, 0x30, 0x4f, kEscDispatch, kGround);
  set(t, kEscape, 0x51, 0x57, kEscDispatch, kGround);
  set(t, kEscape, 0x59, 0x5a, kEscDispatch, kGround);
  set(t, kEscape, 0x5c, 0x5c, kEscDispatch, kGround);
  set(t, kEscape, 0x60, 0x7e, kEscDispatch, kGround);
  set(t, kEscape, 0x50, 0x50, kNone, kDcsEntry);
  set(t, kEscape, 0x5b, 0x5b, kNone, kCsiEntry);
  set(t, kEscape, 0x5d, 0x5d, kNone, kOscString);
  set(t, kEscape, 0x58, 0x58, kNone, kSosPmApcString);
  set(t, kEscape, 0x5e, 0x5f, kNone, kSosPmApcString);
  set_same(t, kEscape, 0x7f, 0x7f, kIgnore);

  set_same(t, kEscapeIntermediate, 0x20, 0x2f, kCollect);
  set(t, kEscapeIntermediate, 0x30, 0x7e, kEscDispatch, kGround);
  set_same(t, kEscapeIntermediate, 0x7f, 0x7f, kIgnore);

  // CSI.
  set(t, kCsiEntry, 0x20, 0x2f, kCollect, kCsiIntermediate);
  set(t, kCsiEntry, 0x30, 0x39, kParam, kCsiParam);
  set(t, kCsiEntry, 0x3a, 0x3b, kParam, kCsiParam);
  set(t, kCsiEntry, 0x3c, 0x3f, kCollect, kCsiParam);
  set(t, kCsiEntry, 0x40, 0x7e, kCsiDispatch, kGround);
  set_same(t, kCsiEntry, 0x7f, 0x7f, kIgnore);

  set_same(t, kCsiParam, 0x30, 0x3b, kParam);
  set(t, kCsiParam, 0x3c, 0x3f, kNone, kCsiIgnore);
  set(t, kCsiParam, 0x20, 0x2f, kCollect, kCsiIntermediate);
  set(t, kCsiParam, 0x40, 0x7e, kCsiDispatch, kGround);
  set_same(t, kCsiParam, 0x7f, 0x7f, kIgnore);

  set_same(t, kCsiIntermediate, 0x20, 0x2f, kCollect);
  set(t, kCsiIntermediate, 0x30, 0x3f, kNone, kCsiIgnore);
  set(t, kCsiIntermediate, 0x40, 0x7e, kCsiDispatch, kGround);
  set_same(t, kCsiIntermediate, 0x7f, 0x7f, kIgnore);

  set_same(t, kCsiIgnore, 0x20, 0x3f, kIgnore);
  set(t, kCsiIgnore, 0x40, 0x7e, kNone, kGround);
  set_same(t, kCsiIgnore, 0x7f, 0x7f, kIgnore);

  // DCS.
  set(t, kDcsEntry, 0x20, 0x2f, kCollect, kDcsIntermediate);
  set(t, kDcsEntry, 0x30, 0x39, kParam, kDcsParam);
  set(t, kDcsEntry, 0x3a, 0x3b, kParam, kDcsParam);
  set(t, kDcsEntry, 0x3c, 0x3f, kCollect, kDcsParam);
  set(t, kDcsEntry, 0x40, 0x7e, kNone, kDcsPassthrough);
  set_same(t, kDcsEntry, 0x7f, 0x7f, kIgnore);

  set_same(t, kDcsParam, 0x30, 0x3b, kParam);
  set(t, kDcsParam, 0x3c, 0x3f, kNone, kDcsIgnore);
  set(t, kDcsParam, 0x20, 0x2f, kCollect, kDcsIntermediate);
  set(t, kDcsParam, 0x40, 0x7e, kNone, kDcsPassthrough);
  set_same(t, kDcsParam, 0x7f, 0x7f, kIgnore);

  set_same(t, kDcsIntermediate, 0x20, 0x2f, kCollect);
  set(t, kDcsIntermediate, 0x30, 0x3f, kNone, kDcsIgnore);
  set(t, kDcsIntermediate, 0x40, 0x7e, kNone, kDcsPassthrough);
  set_same(t, kDcsIntermediate, 0x7f, 0x7f, kIgnore);

  set_same(t, kDcsPassthrough, 0x00, 0x17, kPut);
  set_same(t, kDcsPassthrough, 0x19, 0x19, kPut);
  set_same(t, kDcsPassthrough, 0x1c, 0x7e, kPut);
  set_same(t, kDcsPassthrough, 0x7f, 0x7f, kIgnore);
  set_same(t, kDcsPassthrough, 0x80, 0xff, kPut);

  set_same(t, kDcsIgnore, 0x20, 0xff, kIgnore);

  // OSC: everything but the terminators is data, UTF-8 included.
  set_same(t, kOscString, 0x00, 0x06, kIgnore);
  set_same(t, kOscString, 0x08, 0x17, kIgnore);
  set_same(t, kOscString, 0x19, 0x19, kIgnore);
  set_same(t, kOscString, 0x1c, 0x1f, kIgnore);
  set_same(t, kOscString, 0x20, 0xff, kOscPut);
  set(t, kOscString, 0x07, 0x07, kNone, kGround);  // BEL ends it (xterm)

  set_same(t, kSosPmApcString, 0x20, 0xff, kIgnore);

  // Anywhere.
  for (int s = 0; s < kStateCount; ++s) {
    t[s][0x18] = {kExecute, kGround};
    t[s][0x1a] = {kExecute, kGround};
    t[s][0x1b] = {kNone, kEscape};
  }
  return t;
}

inline constexpr Table kTable = make_table();

// The least character of each UTF-8 length: anything below is an overlong form.
inline constexpr char32_t kUtf8Min[5] = {0, 0, 0x80, 0x800, 0x10000};

// The end of the run of printable bytes (0x20-0x7e) from p: sixteen at a time where SSE2 is there.
inline const uint8_t* printable_end(const uint8_t* p, const uint8_t* end) {
#ifdef __SSE2__
  const __m128i below = _mm_set1_epi8(0x1f);
  const __m128i above = _mm_set1_epi8(0x7f);
  while (end - p >= 16) {
    // Signed compares: bytes from 0x80 are negative, so they fail the first.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
    const unsigned stop = ~unsigned(_mm_movemask_epi8(ok)) & 0xffff;
    if (stop != 0) return p + __builtin_ctz(stop);
    p += 16;
  }
#endif
  while (p < end && uint8_t(*p - 0x20) < 0x5f) ++p;
  return p;
}

// Where a control sequence's plain parameters (digits and ';') from p end, and where their
// separators are, when the chunk holds their end within Params::kMaxPlainBytes of p.
struct PlainParams {
  size_t length = 0;        // bytes before the first that is neither a digit nor ';'
  uint32_t separators = 0;  // bit i for each ';' at p[i] (bits from `length` on mean nothing)
};
inline bool find_plain_params(const uint8_t* p, const uint8_t* end, PlainParams& out) {
  constexpr size_t kWindow = 32;
  static_assert(kWindow - 1 <= Params::kMaxPlainBytes);
  out.separators = 0;
#ifdef __SSE2__
  // '0' to '9' become -128 to -119, the least signed bytes.
  const __m128i bias = _mm_set1_epi8(char(0x80 - '0'));
  const __m128i digit_limit = _mm_set1_epi8(char(-128 + 10));
  const __m128i semicolon = _mm_set1_epi8(';');
  for (size_t at = 0; at < kWindow; at += 16) {
    if (size_t(end - p) < at + 16) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i semis = _mm_cmpeq_epi8(v, semicolon);
    const __m128i ok = _mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(v, bias), digit_limit), semis);
    out.separators |= uint32_t(_mm_movemask_epi8(semis)) << at;
    const unsigned other = ~unsigned(_mm_movemask_epi8(ok)) & 0xffff;
    if (other != 0) {
      out.length = at + unsigned(__builtin_ctz(other));
      return true;
    }
  }
#else
  for (size_t at = 0; at < kWindow && at < size_t(end - p); ++at) {
    if (p[at] == ';') {
      out.separators |= uint32_t(1) << at;
    } else if (uint32_t(p[at]) - '0' >= 10) {
      out.length = at;
      return true;
    }
  }
#endif
  return false;
}

}  // namespace parser_detail

class Parser {
 public:
  // Longest OSC string kept; longer ones are dropped whole.
  static constexpr size_t kMaxOscBytes = 1 << 20;
  static constexpr size_t kMaxIntermediates = 2;

  Parser() { osc_.reserve(256); }

  bool in_ground() const { return state_ == parser_detail::kGround && utf8_need_ == 0; }

  // Feeds bytes; returns how many were consumed (all of them unless the handler asked to pause).
  template <class Handler>
  size_t advance(Handler& h, const uint8_t* data, size_t len);

 private:
  using State = parser_detail::State;

  template <class Handler>
  void enter(Handler& h, State from, State to, uint8_t byte);
  template <class Handler>
  void utf8_byte(Handler& h, uint8_t b);
  template <class Handler>
  const uint8_t* utf8_run(Handler& h, const uint8_t* p, const uint8_t* end);
  template <class Handler>
  const uint8_t* csi_whole(Handler& h, const uint8_t* p, const uint8_t* end);

  // C1 controls that come as characters are dropped, as tmux does: they never take a cell.
  static bool is_c1(char32_t c) { return char32_t(c - 0x80) < 0x20; }

  void collect(uint8_t b) {
    if (intermediate_count_ < kMaxIntermediates) {
      intermediates_[intermediate_count_++] = b;
    } else {
      ignoring_ = true;
    }
  }
  void param(uint8_t b) {
    if (b == ';') {
      params_.separator();
    } else if (b == ':') {
      params_.sub_separator();
    } else {
      params_.digit(uint8_t(b - '0'));
    }
  }
  void clear() {
    intermediate_count_ = 0;
    ignoring_ = false;
    params_.clear();
  }
  std::span<const uint8_t> intermediates() const { return {intermediates_.data(), intermediate_count_}; }

  State state_ = parser_detail::kGround;
  Params params_;
  std::array<uint8_t, kMaxIntermediates> intermediates_{};
  size_t intermediate_count_ = 0;
  bool ignoring_ = false;
  std::string osc_;
  bool osc_overflow_ = false;
  char32_t utf8_cp_ = 0;
  uint8_t utf8_need_ = 0;  // continuation bytes still expected
  uint8_t utf8_len_ = 0;   // total length of the sequence being decoded
};

template <class Handler>
void Parser::enter(Handler& h, State from, State to, uint8_t byte) {
  using namespace parser_detail;
  if (from == kOscString) {
    // CAN and SUB cancel the string.
    if (byte != 0x18 && byte != 0x1a) h.osc_dispatch(std::string_view(osc_), osc_overflow_, byte == 0x07);
    if (osc_.capacity() > 4096) {
      std::string().swap(osc_);
    }
    osc_.clear();
  } else if (from == kDcsPassthrough) {
    h.dcs_unhook();
  }
  switch (to) {
    case kEscape:
    case kCsiEntry:
    case kDcsEntry: clear(); break;
    case kOscString:
      osc_.clear();
      osc_overflow_ = false;
      break;
    case kDcsPassthrough:
      params_.finish();
      h.dcs_hook(params_, intermediates(), ignoring_ || params_.overflowed(), byte);
      break;
    default: break;
  }
}

template <class Handler>
void Parser::utf8_byte(Handler& h, uint8_t b) {
  if (utf8_need_ > 0) {
    if ((b & 0xc0) == 0x80) {
      utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3f);
      if (--utf8_need_ == 0) {
        char32_t c = utf8_cp_;
        bool overlong =
            (utf8_len_ == 2 && c < 0x80) || (utf8_len_ == 3 && c < 0x800) || (utf8_len_ == 4 && c < 0x10000);
        if (overlong || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) c = 0xfffd;
        if (!is_c1(c)) h.print(c);
      }
      return;
    }
    utf8_need_ = 0;
    h.print(0xfffd);
    // the byte starts afresh below
  }
  if (b >= 0xc2 && b <= 0xdf) {
    utf8_cp_ = b & 0x1f;
    utf8_need_ = 1;
    utf8_len_ = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    utf8_cp_ = b & 0x0f;
    utf8_need_ = 2;
    utf8_len_ = 3;
  } else if (b >= 0xf0 && b <= 0xf4) {
    utf8_cp_ = b & 0x07;
    utf8_need_ = 3;
    utf8_len_ = 4;
  } else {
    h.print(0xfffd);
  }
}

// Decodes whole characters in place while four bytes remain. Long runs go to the block decoder
// where the processor has one (see utf8_blocks.h); what it leaves, one character at a time: the
// length comes from the first byte by arithmetic and the rest is the same for every length, so
// text that mixes lengths costs no mispredicted branches. Anything else (invalid bytes, the end
// of the chunk) goes to the byte-wise decoder, which gives the same result.
template <class Handler>
const uint8_t* Parser::utf8_run(Handler& h, const uint8_t* p, const uint8_t* end) {
  char32_t run[128];
  size_t n = 0;
  auto flush = [&] {
    if (n > 0) h.print_run(run, n);
    n = 0;
  };
  // One character of `len` bytes from q, four bytes readable; U+FFFD for overlong forms,
  // surrogates and what lies past U+10FFFF.
  auto decode = [](const uint8_t* q, uint32_t len) {
    const uint32_t b = q[0];
    char32_t c =
        ((char32_t(b & (0x7f >> len)) << 18) | ((q[1] & 0x3fu) << 12) | ((q[2] & 0x3fu) << 6) | (q[3] & 0x3fu)) >>
        (6 * (4 - len));
    if (c < parser_detail::kUtf8Min[len] || char32_t(c - 0xd800) < 0x800 || c > 0x10ffff) c = 0xfffd;
    return c;
  };
  const Utf8BlockDecoder blocks = utf8_block_decoder();
  // Where the block decoder stopped short, the next 32 bytes go one character at a time.
  const uint8_t* no_blocks_before = p;
  while (p < end && *p >= 0x80) {
    if (blocks != nullptr && end - p >= 33 && p >= no_blocks_before) {
      if (std::size(run) - n < 32) flush();
      const Utf8Blocks got = blocks(p, end, run + n, std::size(run) - n);
      n += got.chars;
      if (got.next != p) {
        p = got.next;
        continue;
      }
      no_blocks_before = p + 32;
    }
    if (n == std::size(run)) flush();
    const uint8_t b = *p;
    if (end - p >= 4 && uint32_t(b - 0xc2) <= 0xf4 - 0xc2) {
      const uint32_t len = 2 + uint32_t(b >= 0xe0) + uint32_t(b >= 0xf0);
      const uint32_t b1 = p[1];
      const uint32_t b2 = p[2];
      const uint32_t b3 = p[3];
      // Bytes 1 to len - 1 must continue the character.
      const uint32_t bad = ((b1 & 0xc0) ^ 0x80) | (((b2 & 0xc0) ^ 0x80) & (0u - uint32_t(len >= 3))) |
                           (((b3 & 0xc0) ^ 0x80) & (0u - uint32_t(len >= 4)));
      if (bad == 0) {
        const char32_t c = decode(p, len);
        run[n] = c;
        n += !is_c1(c);
        p += len;
        continue;
      }
    }
    // Invalid, or near the end of the chunk: one byte at a time.
    flush();
    utf8_byte(h, b);
    ++p;
    if (utf8_need_ > 0) {
      while (p < end && utf8_need_ > 0 && (*p & 0xc0) == 0x80) utf8_byte(h, *p++);
      if (utf8_need_ > 0) return p;  // end of chunk, or a byte that ends it (handled by the caller)
    }
  }
  flush();
  return p;
}

// A control sequence that lies whole in the chunk after ESC [ (at p), with plain parameters and
// a final byte, goes to the handler in one pass: the common case of colours and cursor motion.
// Returns where the sequence ends, or nullptr, having dispatched nothing, for anything else
// (private markers, intermediates, sub-parameters, controls inside, long values, the end of the
// chunk), which the state machine then takes from the start.
template <class Handler>
const uint8_t* Parser::csi_whole(Handler& h, const uint8_t* p, const uint8_t* end) {
  parser_detail::PlainParams plain;
  if (!parser_detail::find_plain_params(p, end, plain)) return nullptr;
  const uint8_t* const final = p + plain.length;
  if (uint32_t(*final) - 0x40 >= 0x3f) return nullptr;
  // take_plain() reads four bytes at a time, up to three past the final byte.
  if (end - final < 4 || !params_.take_plain(p, plain.length, plain.separators)) return nullptr;
  h.csi_dispatch(params_, {}, false, *final);
  return final + 1;
}

template <class Handler>
size_t Parser::advance(Handler& h, const uint8_t* data, size_t len) {
  using namespace parser_detail;
  const uint8_t* p = data;
  const uint8_t* const end = data + len;
  while (p < end) {
    if (state_ == kGround) {
      if (utf8_need_ > 0) {
        uint8_t b = *p;
        if ((b & 0xc0) == 0x80) {
          utf8_byte(h, b);
          ++p;
          continue;
        }
        utf8_need_ = 0;
        h.print(0xfffd);
      }
      if (*p == 0x1b && p + 1 < end && p[1] == '[') {
        if (const uint8_t* next = csi_whole(h, p + 2, end)) {
          p = next;
          if (h.pause_requested()) return size_t(p - data);
          continue;
        }
        // ESC [ from the ground state: straight into the control sequence.
        clear();
        state_ = kCsiEntry;
        p += 2;
        continue;
      }
      const uint8_t* q = printable_end(p, end);
      if (q != p) {
        h.print_ascii(p, size_t(q - p));
        p = q;
        continue;
      }
      if (*p >= 0x80) {
        p = utf8_run(h, p, end);
        continue;
      }
    }
    if (state_ == kCsiParam || (state_ == kCsiEntry && (uint32_t(*p) - '0' < 10 || *p == ';'))) {
      // Digits and separators of a control sequence without a table look-up each.
      state_ = kCsiParam;
      p = params_.scan(p, end);
      if (p == end) break;
      if (uint32_t(*p) - 0x40 < 0x3f) {
        // The final byte, as the table would take it.
        const uint8_t final = *p++;
        state_ = kGround;
        params_.finish();
        h.csi_dispatch(params_, intermediates(), ignoring_ || params_.overflowed(), final);
        if (h.pause_requested()) return size_t(p - data);
        continue;
      }
    }
    uint8_t b = *p++;
    Entry e = kTable[state_][b];
    switch (Action(e.action)) {
      case kNone:
      case kIgnore: break;
      case kPrint: h.print(b); break;
      case kExecute:
        if (utf8_need_ > 0) {
          utf8_need_ = 0;
          h.print(0xfffd);
        }
        h.execute(b);
        break;
      case kCollect: collect(b); break;
      case kParam: param(b); break;
      case kEscDispatch: h.esc_dispatch(intermediates(), ignoring_, b); break;
      case kCsiDispatch:
        params_.finish();
        h.csi_dispatch(params_, intermediates(), ignoring_ || params_.overflowed(), b);
        if (h.pause_requested()) {
          state_ = State(e.next);
          return size_t(p - data);
        }
        break;
      case kPut: h.dcs_put(b); break;
      case kOscPut:
        if (osc_.size() < kMaxOscBytes) {
          osc_.push_back(char(b));
        } else {
          osc_overflow_ = true;
        }
        break;
      case kUtf8: utf8_byte(h, b); break;
    }
    if (e.next != state_ || b == 0x1b) {
      State from = state_;
      state_ = State(e.next);
      enter(h, from, state_, b);
    }
  }
  return len;
}

}  // namespace korvane::vt
