#pragma once

// The peak resident memory of a process, sampled from its own "/proc/<pid>/status" on a
// thread of its own while it runs. For another program neither RUSAGE_CHILDREN nor wait4
// can give it: a child made by fork or posix_spawn counts the parent's pages until it
// executes, and the kernel keeps that figure as the child's peak, so a large benchmark makes
// its peer look large too. For the bench itself, VmHWM is what its per-step figures reset
// (clear_refs), so the whole session's peak is its resident size sampled all along.

#include <pthread.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "bench/rss.h"

namespace korvane::bench {

// The largest value of one line of a status file ("VmHWM:", "VmRSS:"), read every `every`
// until stop().
class StatusPeak {
 public:
  StatusPeak(std::string status_file, std::string field, std::chrono::milliseconds every)
      : status_(std::move(status_file)), field_(std::move(field)), every_(every), sampler_([this] {
          ::pthread_setname_np(::pthread_self(), "korvane-peak");
          while (!stop_.load()) {
            sample();
            std::this_thread::sleep_for(every_);
          }
        }) {}
  StatusPeak(const StatusPeak&) = delete;
  StatusPeak& operator=(const StatusPeak&) = delete;
  ~StatusPeak() { stop(); }

  // Stops sampling, with one last reading while the process still runs.
  void stop() {
    if (!stop_.exchange(true)) sample();
    if (sampler_.joinable()) sampler_.join();
  }
  long kib() const { return peak_.load(); }

 private:
  void sample() {
    // Once the program has ended the line is gone: 0, which keeps the peak.
    const long now = status_kib(status_, field_);
    long seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {}
  }

  std::string status_, field_;
  std::chrono::milliseconds every_;
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  std::thread sampler_;
};

// Another program's VmHWM (the peak of the program it now runs), every 2 ms; stop() once it
// has ended or is about to be waited for.
class PeerPeak : public StatusPeak {
 public:
  explicit PeerPeak(pid_t pid)
      : StatusPeak("/proc/" + std::to_string(pid) + "/status", "VmHWM:", std::chrono::milliseconds(2)) {}
};

// This process's resident size every 20 ms, from construction to stop().
class SessionPeak : public StatusPeak {
 public:
  SessionPeak() : StatusPeak("/proc/self/status", "VmRSS:", std::chrono::milliseconds(20)) {}
};

}  // namespace korvane::bench
