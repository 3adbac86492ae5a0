#pragma once

// How many resources a relation cache holds: a test checks that the oldest goes first once
// it is full.

#include <cstddef>

#include "kubernetes/relations_load.h"

namespace korvane::kubernetes {

struct RelationCacheWatch {
  static std::size_t size(const RelationCache& cache) { return cache.entries_.size(); }
};

namespace testing {

inline std::size_t size(const RelationCache& cache) {
  return RelationCacheWatch::size(cache);
}

}  // namespace testing
}  // namespace korvane::kubernetes
