#pragma once

// Counters that stop at their largest value rather than wrap: a byte total that wrapped
// would show a transfer as nearly done.

#include <cstdint>
#include <limits>

namespace korvane::base {

constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace korvane::base
