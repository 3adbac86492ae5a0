#pragma once

#include <compare>
#include <cstdint>

namespace korvane::vt {

// Line 0 is the top screen row; scrollback rows have negative lines, -1 the newest.
struct Point {
  int32_t line = 0;
  int32_t column = 0;
  friend constexpr auto operator<=>(const Point&, const Point&) = default;
};

// Which half of a cell a pointer is on.
enum class Side : uint8_t { Left, Right };

}  // namespace korvane::vt
