#pragma once

// The folders a navigation history goes back and forward through, oldest first: a test
// checks what a move kept.

#include <string>
#include <vector>

#include "explorer/history.h"

namespace korvane::explorer {

struct NavigationHistoryWatch {
  static const std::vector<std::string>& back(const NavigationHistory& history) { return history.back_; }
  static const std::vector<std::string>& forward(const NavigationHistory& history) { return history.forward_; }
};

namespace testing {

inline const std::vector<std::string>& back(const NavigationHistory& history) {
  return NavigationHistoryWatch::back(history);
}

inline const std::vector<std::string>& forward(const NavigationHistory& history) {
  return NavigationHistoryWatch::forward(history);
}

}  // namespace testing
}  // namespace korvane::explorer
