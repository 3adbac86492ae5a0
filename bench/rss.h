#pragma once

// The resident memory of this process, for the benchmarks' memory reports.

#include <fstream>
#include <string>

namespace korvane::bench {

inline long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long v = 0;
      in >> v;
      return v;
    }
    std::getline(in, key);
  }
  return 0;
}

}  // namespace korvane::bench
