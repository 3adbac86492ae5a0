#pragma once

// How often a background picture read its file: a test of the cache sees that an unchanged
// look reads nothing again.

#include <cstdint>

#include "terminal/qt/background_picture.h"

namespace korvane::terminal {

struct BackgroundPictureReads {
  static std::uint64_t count(const BackgroundPicture& picture) { return picture.reads_; }
};

namespace testing {

inline std::uint64_t background_reads(const BackgroundPicture& picture) {
  return BackgroundPictureReads::count(picture);
}

}  // namespace testing
}  // namespace korvane::terminal
