#pragma once

// Decimal numbers as JSON and the C library write them, with a point, whatever LC_NUMERIC
// says: Qt sets the user's locale at start, and under a German one strtod reads 1.54 as 1.

#include <string_view>

namespace korvane::base {

// The double that `text` starts with (strtod's grammar in the C locale): plus or minus
// infinity past a double's range, zero or a subnormal below it, 0 when it holds none.
double c_locale_double(std::string_view text);

}  // namespace korvane::base
