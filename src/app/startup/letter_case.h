#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

namespace korvane::startup {

// Full Unicode lower-casing of UTF-8 text.
std::string unicode_lower(std::string_view text);

using base::ascii_iequals;

}  // namespace korvane::startup
