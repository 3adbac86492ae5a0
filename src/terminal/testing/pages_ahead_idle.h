#pragma once

// Waits until every request made of the page helper so far is done or dropped: a test or a
// benchmark measures the writer alone, or checks what the helper left.

#include <mutex>

#include "terminal/pages_ahead_helper.h"

namespace korvane::terminal::pages_ahead {

struct HelperIdleWatch {
  static void wait(Helper& helper) {
    std::unique_lock lock(helper.mutex_);
    helper.idle_.wait(lock, [&] { return helper.jobs_.empty() && !helper.busy_; });
  }
};

namespace testing {

inline void wait_idle() {
  if (Helper* helper = Helper::get(false)) HelperIdleWatch::wait(*helper);
}

}  // namespace testing
}  // namespace korvane::terminal::pages_ahead
