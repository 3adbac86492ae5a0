#pragma once

// A timed run's wall time and CPU time, and the best of several runs, each figure on its own.

#include <algorithm>
#include <vector>

namespace korvane::bench {

struct Figures {
  double seconds = 0;
  double cpu = 0;
};

inline Figures best(const std::vector<Figures>& all) {
  Figures b = all.front();
  for (const auto& f : all) {
    b.seconds = std::min(b.seconds, f.seconds);
    b.cpu = std::min(b.cpu, f.cpu);
  }
  return b;
}

}  // namespace korvane::bench
