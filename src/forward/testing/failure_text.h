#pragma once

// A failure that reads the same in every language, for a test that plays a worker's end.

#include <string>

#include "forward/errors.h"

namespace korvane::forward::testing {

inline FailureText failure_text(std::string text) {
  return FailureText::in_every_language([&] { return text; });
}

}  // namespace korvane::forward::testing
