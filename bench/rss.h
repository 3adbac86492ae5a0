#pragma once

// The resident memory of this process or another, for the benchmarks' memory reports.

#include <fstream>
#include <string>

namespace korvane::bench {

// The resident memory of a process, from its "/proc/<pid>/status".
inline long rss_kib_in(const std::string& status_file) {
  std::ifstream in(status_file);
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

inline long rss_kib() {
  return rss_kib_in("/proc/self/status");
}

}  // namespace korvane::bench
