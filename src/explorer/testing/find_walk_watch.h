#pragma once

// The folder a find walk starts from, the listings it has asked for and not yet had, and
// whether it stopped at its cap rather than by the user: a test checks where a search looks
// and that it asks no more than its limits let it.

#include <cstddef>
#include <string>

#include "explorer/find_walk.h"

namespace korvane::explorer {

struct FindWalkWatch {
  static const std::string& root(const FindWalk& walk) { return walk.root_; }
  static std::size_t outstanding(const FindWalk& walk) { return walk.pending_.size(); }
  static bool capped(const FindWalk& walk) { return walk.capped_; }
};

namespace testing {

inline const std::string& root(const FindWalk& walk) {
  return FindWalkWatch::root(walk);
}

inline std::size_t outstanding(const FindWalk& walk) {
  return FindWalkWatch::outstanding(walk);
}

inline bool capped(const FindWalk& walk) {
  return FindWalkWatch::capped(walk);
}

}  // namespace testing
}  // namespace korvane::explorer
