#pragma once

// Two colours compared channel by channel: a test checks the colour a table or a sequence
// gave. The program itself never compares two.

#include "vt/color.h"

namespace korvane::vt {

inline bool operator==(const Rgb& a, const Rgb& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace korvane::vt
