#pragma once

// The folders a navigation history goes back through: a test checks what a move kept.

#include <string>
#include <vector>

#include "explorer/history.h"

namespace korvane::explorer {

struct NavigationHistoryWatch {
  static const std::vector<std::string>& back(const NavigationHistory& history) { return history.back_; }
};

namespace testing {

inline const std::vector<std::string>& back(const NavigationHistory& history) {
  return NavigationHistoryWatch::back(history);
}

}  // namespace testing
}  // namespace korvane::explorer
