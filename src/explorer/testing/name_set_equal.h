#pragma once

// Two name sets compared by their names alone, in whatever order they came: a test checks
// a selection against the names it expects.

#include <cstddef>

#include "explorer/name_set.h"

namespace korvane::explorer {

struct NameSetWatch {
  static bool same_names(const NameSet& a, const NameSet& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.starts_.size(); ++i)
      if (!a.erased_[i] && !b.contains(a.name_at(i))) return false;
    return true;
  }
};

inline bool operator==(const NameSet& a, const NameSet& b) {
  return NameSetWatch::same_names(a, b);
}

}  // namespace korvane::explorer
