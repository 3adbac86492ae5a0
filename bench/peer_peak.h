#pragma once

// The peak resident memory of another program, read from its own "/proc/<pid>/status"
// while it runs. Neither RUSAGE_CHILDREN nor wait4 can give it: a child made by fork or
// posix_spawn counts the parent's pages until it executes, and the kernel keeps that
// figure as the child's peak, so a large benchmark makes its peer look large too.

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bench/rss.h"

namespace korvane::bench {

class PeerPeak {
 public:
  // Samples `pid`'s VmHWM (the peak of the program it now runs) every 2 ms until stop().
  explicit PeerPeak(pid_t pid)
      : status_("/proc/" + std::to_string(pid) + "/status"), sampler_([this] {
          while (!stop_.load()) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  PeerPeak(const PeerPeak&) = delete;
  PeerPeak& operator=(const PeerPeak&) = delete;
  ~PeerPeak() { stop(); }

  // Stops sampling; call it once the program has ended (or is about to be waited for).
  void stop() {
    stop_.store(true);
    if (sampler_.joinable()) sampler_.join();
  }
  long kib() const { return peak_.load(); }

 private:
  void sample() {
    // VmHWM only grows while the program runs; once it has ended the line is gone.
    const long now = status_kib(status_, "VmHWM:");
    peak_.store(std::max(peak_.load(), now));
  }

  std::string status_;
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread sampler_;
};

}  // namespace korvane::bench
