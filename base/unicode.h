#pragma once

// UTF-8 and Unicode white space, for every library and the application.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::base {

// One step of decoding: a well-formed character, or the ill-formed bytes at that place.
struct Utf8Step {
  char32_t c = 0;        // the character; U+FFFD for ill-formed bytes
  std::size_t size = 0;  // bytes taken, at least 1
  bool valid = false;
};

// Decodes at `pos` (< text.size()). Ill-formed input is taken as its maximal subpart: the
// longest start of a well-formed sequence there, or one byte when none; each such run is
// one invalid sequence, which lossy decoding replaces by one U+FFFD.
Utf8Step utf8_step(std::string_view text, std::size_t pos);

// Decodes the well-formed character at `pos` and moves past it; nullopt (pos unchanged)
// when the bytes there are ill-formed.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// The character at `i` and moves past it; an invalid sequence comes out as U+FFFD.
char32_t next_char_lossy(std::string_view text, std::size_t& i);

bool is_valid_utf8(std::string_view text);

// `bytes` as well-formed UTF-8: every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `c` (a Unicode scalar value) to a std::string or a
// base::SecretString. Inline: the terminal engine writes every character of a grid
// through it.
template <class Text>
inline void append_utf8(Text& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Characters (scalar values); each byte of an invalid sequence counts as one.
std::size_t count_chars(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without Unicode white space at the chosen ends.
std::string_view trim_unicode_white(std::string_view text, bool front = true, bool back = true);

bool is_blank(std::string_view text);

// The runs of `text` between runs of Unicode white space.
std::vector<std::string_view> split_unicode_white(std::string_view text);

// A letter or a number of any script (general categories L and N).
bool is_unicode_letter_or_number(char32_t c);

// Full Unicode lower-casing (root locale); invalid sequences become U+FFFD.
std::string unicode_lower(std::string_view text);

// Equal when only the letter case of ASCII letters differs.
bool ascii_iequals(std::string_view a, std::string_view b);

// The text with its ASCII letters lower-cased; every other byte as it is.
std::string ascii_lower(std::string_view text);

}  // namespace korvane::base
