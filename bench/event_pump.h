#pragma once

// What the benchmarks that drive a Qt panel share: the event loop run a pass at a time
// until a condition holds, keeping the longest pass, which is the longest stall a user
// would feel on the UI thread.

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

namespace korvane::bench {

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// `done` is asked once per pass, so it may take what it waits for.
template <class F>
bool pump_until(F&& done, double& worst_pass_ms, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    const auto t0 = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    worst_pass_ms = std::max(worst_pass_ms, ms_since(t0));
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace korvane::bench
