#pragma once

// The folder a find walk starts from: a test checks where a search looks.

#include <string>

#include "explorer/find_walk.h"

namespace korvane::explorer {

struct FindWalkWatch {
  static const std::string& root(const FindWalk& walk) { return walk.root_; }
};

namespace testing {

inline const std::string& root(const FindWalk& walk) {
  return FindWalkWatch::root(walk);
}

}  // namespace testing
}  // namespace korvane::explorer
