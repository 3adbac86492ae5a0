#include "base/os_error.h"

#include <cstring>

namespace korvane::base {

std::string os_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns its text, which may be a static one rather than the buffer;
  // unlike strerror it is safe beside other threads.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text ? text : "error") + " (os error " + std::to_string(code) + ")";
}

}  // namespace korvane::base
