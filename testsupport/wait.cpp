/*
 * Polls a condition on the calling thread against a steady-clock deadline.
 */
#include "testsupport/wait.h"

#include <thread>

namespace korvane::testsupport {

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(step);
  }
  // Catches a condition that came true during the last sleep, or a limit of zero.
  return done();
}

}  // namespace korvane::testsupport
