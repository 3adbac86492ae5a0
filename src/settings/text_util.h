#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::settings {

// True for the characters of the Unicode White_Space property.
bool is_unicode_space(char32_t c);
// Decodes one UTF-8 character at `pos` and advances; nullopt on a malformed sequence.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
bool is_valid_utf8(std::string_view text);
// Number of characters (Unicode scalar values); bytes of a malformed text count one each.
std::size_t count_chars(std::string_view text);
// `text` without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);
bool is_blank(std::string_view text);

}  // namespace korvane::settings
