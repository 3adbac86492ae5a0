#pragma once

// What the benchmarks that drive a Qt panel share: the event loop run a pass at a time
// until a condition holds, keeping the longest pass, which is the longest stall a user
// would feel on the UI thread. On a loaded machine a pass may also wait for a core: its
// CPU time on this thread is kept beside, to tell work from waiting.

#include <time.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

namespace korvane::bench {

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Passes {
  double worst_ms = 0;      // wall time
  double worst_cpu_ms = 0;  // this thread's CPU time
};

// `done` is asked once per pass, so it may take what it waits for.
template <class F>
bool pump_until(F&& done, Passes& passes, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_ms();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    passes.worst_ms = std::max(passes.worst_ms, ms_since(t0));
    passes.worst_cpu_ms = std::max(passes.worst_cpu_ms, thread_cpu_ms() - cpu0);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace korvane::bench
