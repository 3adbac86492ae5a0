#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ssh {

// Unicode White_Space.
bool is_unicode_white_space(char32_t c);
// Decodes the UTF-8 sequence at `i` and moves past it; a broken byte comes out alone.
char32_t next_code_point(std::string_view s, std::size_t& i);
bool is_valid_utf8(std::string_view s);
std::string_view trim_unicode_white(std::string_view s, bool front = true, bool back = true);
// Splits at runs of Unicode white space.
std::vector<std::string_view> split_white(std::string_view s);

}  // namespace korvane::ssh
