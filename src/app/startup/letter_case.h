#pragma once

#include <string>
#include <string_view>

namespace korvane::startup {

// Full Unicode lower-casing of UTF-8 text.
std::string unicode_lower(std::string_view text);

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace korvane::startup
