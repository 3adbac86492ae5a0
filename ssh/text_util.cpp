/*
 * Decodes UTF-8 by hand and builds validation, trimming and splitting on it. next_code_point is
 * the shared step: it moves the caller's index, which the loops use to find character borders.
 * Trimming and splitting return views into the caller's text, which must outlive them.
 */
#include "ssh/text_util.h"

namespace korvane::ssh {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text counts as one byte, which keeps the loop below in
  // bounds.
  if (i + len > s.size()) len = 1;
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b >> 5) == 6) {
      len = 2, min = 0x80;
    } else if ((b >> 4) == 14) {
      len = 3, min = 0x800;
    } else if ((b >> 3) == 30) {
      len = 4, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    std::size_t j = i;
    char32_t c = next_code_point(s, j);
    // Refuses overlong forms, surrogates and values past U+10FFFF: C0 80 decodes to 0, below the
    // two-byte minimum 0x80.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string_view trim_unicode_white(std::string_view s, bool front, bool back) {
  std::size_t b = 0, e = s.size();
  if (front) {
    while (b < e) {
      std::size_t i = b;
      if (!is_unicode_white_space(next_code_point(s, i))) break;
      b = i;
    }
  }
  if (back) {
    while (e > b) {
      std::size_t start = e - 1;
      while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
      std::size_t i = start;
      // The character must end exactly at `e`, or the tail stays. For "a" and E3 80 80, `start`
      // steps back from 3 to 1, U+3000 decodes, and `e` becomes 1.
      if (!is_unicode_white_space(next_code_point(s, i)) || i != e) break;
      e = start;
    }
  }
  return s.substr(b, e - b);
}

std::vector<std::string_view> split_white(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    std::size_t at = i;
    bool white = is_unicode_white_space(next_code_point(s, i));
    // Only the first white character after a word closes it, so a run yields no empty pieces.
    if (white && start != std::string_view::npos) {
      out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!white && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

}  // namespace korvane::ssh
