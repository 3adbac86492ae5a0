/*
 * Moves one cursor, `at_`, forward over the text and checks the grammar as it goes, building no
 * tree. The inline paths of the header finish strings that are plain ASCII themselves and fall
 * back to the code here for escapes, other UTF-8, numbers, literals and nested values. Strings are
 * scanned from after their opening quote, numbers from their first character. After a false return
 * the cursor stays near where the text broke, so the scan cannot be resumed.
 */
#include "assistant/json_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/c_number.h"
#include "base/hex.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_high_surrogate(std::uint32_t code) {
  return code >= 0xD800 && code <= 0xDBFF;
}

bool is_low_surrogate(std::uint32_t code) {
  return code >= 0xDC00 && code <= 0xDFFF;
}

}  // namespace

// The text is viewed, not copied, so it must outlive the scanner and the keys it hands out.
JsonScanner::JsonScanner(std::string_view text) : text_(text) {
  if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
}

// The view points into `key_`, so the next key that needs decoding overwrites it, even one inside
// this member's own value. A caller that still needs the key after reading the value must copy it.
bool JsonScanner::read_escaped_key(std::string_view& key) {
  key_.clear();
  if (!scan_string(&key_)) return false;
  key = key_;
  return true;
}

// Alternates between a plain run, copied whole, and the one byte that ended it: the closing quote,
// an escape or the start of a longer UTF-8 sequence. Text that ends before the quote fails.
bool JsonScanner::scan_string(std::string* out) {
  for (;;) {
    const std::size_t plain = plain_run(rest());
    if (out) out->append(text_.data() + at_, plain);
    at_ += plain;
    if (at_ == text_.size()) return false;
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c == '"') {
      ++at_;
      return true;
    }
    if (c == '\\') {
      ++at_;
      // Skipped strings decode their escapes too, into a throwaway, so skipping refuses the same
      // bad escapes as reading.
      std::string ignored;
      if (!read_escape(out ? *out : ignored)) return false;
      continue;
    }
    // `decode_utf8` moves `at_` past the sequence, so the start is kept to copy its bytes
    // unchanged. Raw control characters are refused before it is tried.
    const std::size_t from = at_;
    if (c < 0x20 || !base::decode_utf8(text_, at_)) return false;
    if (out) out->append(text_.data() + from, at_ - from);
  }
}

bool JsonScanner::read_escape(std::string& out) {
  if (at_ == text_.size()) return false;
  const char e = text_[at_++];
  switch (e) {
    case '"':
    case '\\':
    case '/': out.push_back(e); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return false;
  }
  std::uint32_t code = 0;
  // A low surrogate is valid only as the second half of a pair, so one that comes first is
  // refused.
  if (!read_hex4(code) || is_low_surrogate(code)) return false;
  if (is_high_surrogate(code)) {
    std::uint32_t low = 0;
    if (!rest().starts_with("\\u")) return false;
    at_ += 2;
    if (!read_hex4(low) || !is_low_surrogate(low)) return false;
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  base::append_utf8(out, static_cast<char32_t>(code));
  return true;
}

// Shifts the digits into `code`, so the caller must pass it as 0.
bool JsonScanner::read_hex4(std::uint32_t& code) {
  if (text_.size() - at_ < 4) return false;
  for (int k = 0; k < 4; ++k) {
    const int digit = base::hex_digit(text_[at_++]);
    if (digit < 0) return false;
    code = (code << 4) | static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool JsonScanner::scan_number(Number& number) {
  number.start = at_;
  const auto digits = [&] {
    const std::size_t from = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    return at_ > from;
  };
  if (at_ < text_.size() && text_[at_] == '-') {
    number.negative = true;
    ++at_;
  }
  // A leading zero stands alone: for "01" the scan stops after the 0, and the 1 left over fails as
  // soon as the caller looks for a comma, a closer or the end.
  if (at_ < text_.size() && text_[at_] == '0')
    ++at_;
  else if (!digits())
    return false;
  if (at_ < text_.size() && text_[at_] == '.') {
    number.whole = false;
    ++at_;
    if (!digits()) return false;
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    number.whole = false;
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    if (!digits()) return false;
  }
  return true;
}

// A number is read as a double unless it is a 64-bit integer: one past the double's range
// is refused. Whole numbers of fewer than 300 digits are always within it.
bool JsonScanner::in_range(const Number& number) const {
  // The size counts the sign too. A fraction or an exponent always goes through the conversion,
  // however short: 1e400 has five characters and is past the range.
  const std::size_t size = at_ - number.start;
  if (number.whole && size < 300) return true;
  return std::isfinite(base::c_locale_double(text_.substr(number.start, size)));
}

// True means only that the value was well formed: a string, an object or a null is skipped and
// leaves `out` empty.
bool JsonScanner::read_whole(std::optional<std::int64_t>& out) {
  out.reset();
  const char c = peek();
  if (c != '-' && !is_digit(c)) return skip_value();
  Number number;
  if (!scan_number(number) || !in_range(number)) return false;
  // Judged by spelling, not by value: 1.0 and 1e3 give none.
  if (!number.whole) return true;
  const char* first = text_.data() + number.start;
  const char* last = text_.data() + at_;
  if (number.negative) {
    std::int64_t n = -1;
    if (std::from_chars(first, last, n).ec == std::errc{} && n == 0) out = 0;  // "-0"
    return true;
  }
  // Parsed unsigned first so that the range above int64 can be clamped: 9223372036854775808 gives
  // 9223372036854775807. Past the uint64 range the parse fails and `out` stays empty.
  std::uint64_t n = 0;
  if (std::from_chars(first, last, n).ec == std::errc{})
    out = static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
  return true;
}

bool JsonScanner::skip_literal(std::string_view word) {
  if (!rest().starts_with(word)) return false;
  at_ += word.size();
  return true;
}

bool JsonScanner::skip_scalar() {
  const char c = peek();
  if (c == '"') {
    ++at_;
    return scan_string(nullptr);
  }
  if (c == '-' || is_digit(c)) {
    Number number;
    return scan_number(number) && in_range(number);
  }
  if (c == 't') return skip_literal("true");
  if (c == 'f') return skip_literal("false");
  if (c == 'n') return skip_literal("null");
  // Also reached at the end of the text, where `peek` gives 0.
  return false;
}

// Iterative, so that no nesting of what is skipped can exhaust the stack: `closers`
// holds one byte per open level.
bool JsonScanner::skip_nested() {
  // For [{"a":1}] it grows to "]}"; after the 1, the inner loop pops the brace, then the bracket,
  // and returns.
  std::string closers;
  for (;;) {
    const char c = peek();
    bool more = false;
    std::string_view key;
    if (c == '{' || c == '[') {
      ++at_;
      closers.push_back(c == '{' ? '}' : ']');
      if (!(c == '{' ? next_key(true, more, key) : next_element(true, more))) return false;
      if (more) continue;
      // An empty object or array is already closed here, and then counts as a finished value in
      // its parent below.
      closers.pop_back();
    } else if (!skip_scalar()) {
      return false;
    }
    // One value can end several levels at once, so parents are closed until one has another
    // element or none is left.
    for (;;) {
      if (closers.empty()) return true;
      if (!(closers.back() == '}' ? next_key(false, more, key) : next_element(false, more))) return false;
      if (more) break;
      closers.pop_back();
    }
  }
}

}  // namespace korvane::assistant
