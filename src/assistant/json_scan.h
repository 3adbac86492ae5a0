#pragma once

// A pull reader of one JSON text in place, for readers that want a few members of a large
// stream of small documents without building a tree. It accepts what the document parser
// accepts (an optional UTF-8 byte order mark first, well-formed UTF-8 in strings, paired
// surrogate escapes, finite numbers) and nothing else; the caller walks the values and
// skips those it does not need. Every call returns false once the text is not JSON.
//
//   JsonScanner s(text);
//   if (s.peek() == '{') ... s.members([&](std::string_view key) { return s.skip_value(); });
//   return s.at_end();

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::assistant {

class JsonScanner {
 public:
  explicit JsonScanner(std::string_view text);

  // The first byte of the next value after white space; 0 at the end.
  char peek() {
    skip_white();
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  // Only white space is left.
  bool at_end() {
    skip_white();
    return at_ == text_.size();
  }

  // Reads the object ahead member by member: `read(key)` must read or skip the value. The
  // key lasts until the next key is read.
  template <class Read>
  bool members(Read&& read);
  // Reads the array ahead element by element: `read()` must read or skip the element.
  template <class Read>
  bool elements(Read&& read);

  // The string ahead, escapes decoded.
  bool read_string(std::string& out);
  // The number ahead when it is a whole non-negative one (a larger one than int64 holds
  // reads as its maximum); none for any other number.
  bool read_whole(std::optional<std::int64_t>& out);
  // Any one value, nested as deep as it goes.
  bool skip_value();

 private:
  void skip_white() {
    while (at_ < text_.size() && is_white(text_[at_])) ++at_;
  }
  static bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // After '{' or a member: the next key and its colon; false in `more` at '}'.
  bool next_key(bool first, bool& more, std::string_view& key);
  // After '[' or an element: whether another element follows.
  bool next_element(bool first, bool& more);
  bool read_key(std::string_view& key);
  // From after the opening quote to after the closing one; `out` gets the text when given.
  bool scan_string(std::string* out);
  bool read_escape(std::string& out);
  bool read_hex4(std::uint32_t& code);
  bool skip_scalar();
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
