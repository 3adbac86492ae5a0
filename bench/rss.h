#pragma once

// The resident memory of this process or another, for the benchmarks' memory reports.

#include <fstream>
#include <string>

namespace korvane::bench {

// A line of a process's "/proc/<pid>/status" in KiB: "VmRSS:" resident, "VmHWM:" its peak.
inline long status_kib(const std::string& status_file, const std::string& field) {
  std::ifstream in(status_file);
  std::string key;
  while (in >> key) {
    if (key == field) {
      long v = 0;
      in >> v;
      return v;
    }
    std::getline(in, key);
  }
  return 0;
}

// The resident memory of a process, from its "/proc/<pid>/status".
inline long rss_kib_in(const std::string& status_file) {
  return status_kib(status_file, "VmRSS:");
}

inline long rss_kib() {
  return rss_kib_in("/proc/self/status");
}

// Starts this process's peak (VmHWM) again from what it holds now.
inline void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

inline long peak_rss_kib() {
  return status_kib("/proc/self/status", "VmHWM:");
}

}  // namespace korvane::bench
