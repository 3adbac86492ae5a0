#pragma once

// What a relations tab read: whether it is reading or has read, the notices of what it could not
// read and how many pages of each kind it fetched. A test checks a reading's outcome beside what
// is drawn.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "kubernetes/relation_view.h"

namespace korvane::kubernetes {

struct RelationsTabWatch {
  static bool loading(const RelationsTab& tab) { return tab.loading_; }
  static bool loaded(const RelationsTab& tab) { return tab.loaded_; }
  static const std::vector<std::string>& notices(const RelationsTab& tab) { return tab.notices_; }
  static const std::array<std::size_t, 3>& pages(const RelationsTab& tab) { return tab.pages_; }
};

namespace testing {

inline bool loading(const RelationsTab& tab) {
  return RelationsTabWatch::loading(tab);
}

inline bool loaded(const RelationsTab& tab) {
  return RelationsTabWatch::loaded(tab);
}

inline const std::vector<std::string>& notices(const RelationsTab& tab) {
  return RelationsTabWatch::notices(tab);
}

inline const std::array<std::size_t, 3>& pages(const RelationsTab& tab) {
  return RelationsTabWatch::pages(tab);
}

}  // namespace testing
}  // namespace korvane::kubernetes
