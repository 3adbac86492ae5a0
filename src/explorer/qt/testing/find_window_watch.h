#pragma once

// What a find window found and how: its walk, the ids it gave, the rows found and the order they
// are sorted in. A test checks a search's outcome beside what is drawn.

#include <optional>
#include <utility>
#include <vector>

#include "explorer/qt/find_window.h"

namespace korvane::explorer::qt {

struct FindWindowWatch {
  static const FindWalk* walk(const FindWindow& window) { return window.walk_ ? &*window.walk_ : nullptr; }
  static const FindIds& ids(const FindWindow& window) { return window.ids_; }
  // The rows as shown, in table order.
  static const std::vector<FoundEntry>& rows(const FindWindow& window) { return window.rows_; }
  // The column the rows are sorted by and whether descending; none: folder, then name.
  static const std::optional<std::pair<int, bool>>& sort(const FindWindow& window) { return window.sort_; }
};

namespace testing {

inline const FindWalk* walk(const FindWindow& window) {
  return FindWindowWatch::walk(window);
}

inline const FindIds& ids(const FindWindow& window) {
  return FindWindowWatch::ids(window);
}

inline const std::vector<FoundEntry>& rows(const FindWindow& window) {
  return FindWindowWatch::rows(window);
}

inline const std::optional<std::pair<int, bool>>& sort(const FindWindow& window) {
  return FindWindowWatch::sort(window);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
