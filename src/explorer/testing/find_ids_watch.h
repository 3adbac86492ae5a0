#pragma once

// The last id a find's id table gave: a test checks that ids are not given twice.

#include <cstdint>

#include "explorer/find_walk.h"

namespace korvane::explorer {

struct FindIdsWatch {
  static std::uint64_t last(const FindIds& ids) { return ids.last_; }
};

namespace testing {

inline std::uint64_t last(const FindIds& ids) {
  return FindIdsWatch::last(ids);
}

}  // namespace testing
}  // namespace korvane::explorer
