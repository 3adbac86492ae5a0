#pragma once

#include <string>
#include <string_view>

namespace korvane::startup {

// `bytes` as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower-casing of UTF-8 text.
std::string unicode_lower(std::string_view text);

// Surrounding Unicode white space removed.
std::string unicode_trim(std::string_view text);

bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace korvane::startup
