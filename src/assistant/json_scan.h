#pragma once

// A pull reader of one JSON text in place, for readers that want a few members of a large
// stream of small documents without building a tree. It accepts what the document parser
// accepts (an optional UTF-8 byte order mark first, well-formed UTF-8 in strings, paired
// surrogate escapes, finite numbers, any nesting) and nothing else; the caller walks the
// values and skips those it does not need. Every call returns false once the text is not
// JSON.
//
//   JsonScanner s(text);
//   if (s.peek() == '{') ... s.members([&](std::string_view key) { return s.skip_value(); });
//   return s.at_end();

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::assistant {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text);

  // The first byte of the next value after white space; 0 at the end.
  [[gnu::always_inline]] char peek() {
    if (at_ < text_.size() && !is_white(text_[at_])) return text_[at_];
    skip_white();
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  // Only white space is left, up to the end or, as the document parser reads it, a NUL byte.
  bool at_end() {
    skip_white();
    return at_ == text_.size() || text_[at_] == '\0';
  }

  // Reads the object ahead member by member: `read(key)` must read or skip the value. The
  // key lasts until the next key is read.
  template <class Read>
  bool members(Read&& read);
  // Reads the array ahead element by element: `read()` must read or skip the element.
  template <class Read>
  bool elements(Read&& read);

  // The string ahead, escapes decoded.
  bool read_string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    const std::size_t plain = plain_run(rest());
    if (!closes(at_ + plain)) return scan_string(&out);
    out.assign(text_.data() + at_, plain);
    at_ += plain + 1;
    return true;
  }
  // The number ahead when it is a whole non-negative one (a larger one than int64 holds
  // reads as its maximum); none for any other number.
  bool read_whole(std::optional<std::int64_t>& out);
  // Any one value, nested as deep as it goes.
  bool skip_value() {
    const char c = peek();
    if (c == '"') {
      ++at_;
      const std::size_t plain = plain_run(rest());
      if (!closes(at_ + plain)) return scan_string(nullptr);
      at_ += plain + 1;
      return true;
    }
    return c == '{' || c == '[' ? skip_nested() : skip_scalar();
  }

 private:
  void skip_white() {
    std::size_t at = at_;
    while (at < text_.size() && is_white(text_[at])) ++at;
    at_ = at;
  }
  static bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  [[gnu::always_inline]] bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // After '{' or a member: the next key and its colon; false in `more` at '}'.
  [[gnu::always_inline]] bool next_key(bool first, bool& more, std::string_view& key) {
    more = false;
    const char c = peek();
    if (c == '}') {
      ++at_;
      return true;
    }
    if (!first && !take(',')) return false;
    if (!take('"') || !read_key(key) || !take(':')) return false;
    more = true;
    return true;
  }
  // After '[' or an element: whether another element follows.
  [[gnu::always_inline]] bool next_element(bool first, bool& more) {
    more = peek() != ']';
    if (!more) ++at_;
    return more && !first ? take(',') : true;
  }
  // After the opening quote. Most keys are plain ASCII and are looked at where they stand.
  [[gnu::always_inline]] bool read_key(std::string_view& key) {
    const std::size_t plain = plain_run(rest());
    if (closes(at_ + plain)) {
      key = {text_.data() + at_, plain};
      at_ += plain + 1;
      return true;
    }
    return read_escaped_key(key);
  }
  std::string_view rest() const { return {text_.data() + at_, text_.size() - at_}; }
  // A plain run that ends at `end` ends the string.
  bool closes(std::size_t end) const { return end < text_.size() && text_[end] == '"'; }
  // How many bytes at the start of `text` a string holds as they stand: printable ASCII
  // other than the quote and the backslash. It looks at eight bytes at a time, for the long
  // texts of an answer.
  static std::size_t plain_run(std::string_view text);
  bool read_escaped_key(std::string_view& key);
  // From after the opening quote to after the closing one; `out` gets the text when given.
  bool scan_string(std::string* out);
  bool read_escape(std::string& out);
  bool read_hex4(std::uint32_t& code);
  bool skip_scalar();
  bool skip_nested();
  bool skip_literal(std::string_view word);
  // The number ahead: whether it is whole and negative, and where its digits stand.
  struct Number {
    std::size_t start = 0;
    bool negative = false;
    bool whole = true;
  };
  bool scan_number(Number& number);
  bool in_range(const Number& number) const;

  std::string_view text_;
  std::size_t at_ = 0;
  std::string key_;  // a key that held escapes, decoded
};

namespace json_scan_detail {
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;
// The high bit of each byte below `n` (at most 0x80): exact for the lowest such byte.
constexpr std::uint64_t bytes_below(std::uint64_t x, std::uint8_t n) {
  return (x - kOnes * n) & ~x & kHigh;
}
constexpr std::uint64_t bytes_equal(std::uint64_t x, char c) {
  return bytes_below(x ^ (kOnes * static_cast<std::uint8_t>(c)), 1);
}
constexpr bool is_plain(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
}
}  // namespace json_scan_detail

[[gnu::always_inline]] inline std::size_t JsonScanner::plain_run(std::string_view text) {
  using namespace json_scan_detail;
  static_assert(std::endian::native == std::endian::little, "the byte order the word scan assumes");
  std::size_t at = 0;
  for (; text.size() - at >= 8; at += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, text.data() + at, 8);
    const std::uint64_t special = bytes_equal(x, '"') | bytes_equal(x, '\\') | bytes_below(x, 0x20) | (x & kHigh);
    if (special) return at + static_cast<std::size_t>(std::countr_zero(special) >> 3);
  }
  while (at < text.size() && is_plain(text[at])) ++at;
  return at;
}

template <class Read>
bool JsonScanner::members(Read&& read) {
  if (!take('{')) return false;
  std::string_view key;
  for (bool first = true, more = true;; first = false) {
    if (!next_key(first, more, key)) return false;
    if (!more) return true;
    if (!read(key)) return false;
  }
}

template <class Read>
bool JsonScanner::elements(Read&& read) {
  if (!take('[')) return false;
  for (bool first = true, more = true;; first = false) {
    if (!next_element(first, more)) return false;
    if (!more) return true;
    if (!read()) return false;
  }
}

}  // namespace korvane::assistant
