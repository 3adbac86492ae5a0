#pragma once

// Two cursor styles compared by shape and blinking: a test checks the style that a sequence
// or a setting chose. The program itself never compares two styles.

#include "vt/terminal.h"

namespace korvane::vt {

inline bool operator==(const CursorStyle& a, const CursorStyle& b) {
  return a.shape == b.shape && a.blinking == b.blinking;
}

}  // namespace korvane::vt
