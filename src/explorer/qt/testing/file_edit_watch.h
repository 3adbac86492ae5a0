#pragma once

// How many writes a file edit waits for: a test checks that a save ends its own.

#include <cstddef>

#include "explorer/qt/file_edit.h"

namespace korvane::explorer::qt {

struct FileEditWatch {
  static std::size_t waiting(const FileEdit& edit) { return edit.pending_.size(); }
};

namespace testing {

inline std::size_t waiting(const FileEdit& edit) {
  return FileEditWatch::waiting(edit);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
