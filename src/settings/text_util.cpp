/*
 * Validates, counts and trims UTF-8 text on top of one decoder, decode_utf8. On malformed input
 * the decoder leaves the position where it was, so a caller that wants to go on must step over a
 * byte itself or loop forever.
 */
#include "settings/text_util.h"

#include <vector>

namespace korvane::settings {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// `pos` must lie inside the text, because the first byte is read before any length check.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest value that needs this length; overlong forms fall below it, so C0 80
    // decodes to 0 and is refused.
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + len > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += len;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!decode_utf8(text, pos)) return false;
  }
  return true;
}

std::size_t count_chars(std::string_view text) {
  std::size_t pos = 0, n = 0;
  while (pos < text.size()) {
    if (!decode_utf8(text, pos)) ++pos;
    ++n;
  }
  return n;
}

std::string_view trim_unicode_space(std::string_view text) {
  // Decode once, remembering where each character starts.
  std::vector<std::size_t> starts;
  std::vector<bool> space;
  std::size_t pos = 0;
  while (pos < text.size()) {
    starts.push_back(pos);
    auto c = decode_utf8(text, pos);
    if (!c) ++pos;
    // A malformed byte counts as text, so trimming stops at it.
    space.push_back(c && is_unicode_space(*c));
  }
  std::size_t first = 0, last = starts.size();
  while (first < last && space[first]) ++first;
  while (last > first && space[last - 1]) --last;
  if (first == last) return text.substr(text.size());
  std::size_t begin = starts[first];
  // The end is the start of the first trimmed character, which keeps multi-byte characters whole.
  std::size_t end = last < starts.size() ? starts[last] : text.size();
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace korvane::settings
