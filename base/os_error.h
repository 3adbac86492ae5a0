#pragma once

#include <string>

namespace korvane::base {

// An operating-system error number as messages show it: "No space left on device (os error 28)".
std::string os_error_text(int code);

}  // namespace korvane::base
