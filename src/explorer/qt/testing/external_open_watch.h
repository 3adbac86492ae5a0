#pragma once

// How many editing sessions an external open keeps: a test checks that a closed editor ends its own.

#include <cstddef>

#include "explorer/qt/external_open.h"

namespace korvane::explorer::qt {

struct ExternalOpenWatch {
  static std::size_t sessions(const ExternalOpen& open) { return open.sessions_.size(); }
};

namespace testing {

inline std::size_t sessions(const ExternalOpen& open) {
  return ExternalOpenWatch::sessions(open);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
