#pragma once

// What a file pane has selected, whether it is loading and the opening it shows: a test waits
// for a listing to end and checks what a click chose.

#include <optional>
#include <string>

#include "explorer/qt/file_pane.h"

namespace korvane::explorer::qt {

struct FilePaneWatch {
  static const Selection& selection(const FilePane& pane) { return pane.selection_; }
  static bool loading(const FilePane& pane) { return pane.loading_; }
  static const std::optional<std::string>& opening_shown(const FilePane& pane) { return pane.opening_shown_; }
};

namespace testing {

inline const Selection& selection(const FilePane& pane) {
  return FilePaneWatch::selection(pane);
}

inline bool loading(const FilePane& pane) {
  return FilePaneWatch::loading(pane);
}

inline const std::optional<std::string>& opening_shown(const FilePane& pane) {
  return FilePaneWatch::opening_shown(pane);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
