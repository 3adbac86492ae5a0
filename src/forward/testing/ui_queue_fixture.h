#pragma once

// The UI thread's queue of a forward manager as a test runs it: the doorbells post here
// from the worker threads, and the test runs what came on its own thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "forward/manager.h"

namespace korvane::forward::testing {

// The UI thread's queue as the test runs it.
class UiQueue {
 public:
  UiPost poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
      ++posted_;
      ready_.notify_all();
    };
  }
  // Runs what was posted, waiting up to `limit` for the first item.
  void run(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::deque<std::function<void()>> now;
    {
      std::unique_lock lock(mutex_);
      ready_.wait_for(lock, limit, [&] { return !queue_.empty(); });
      now.swap(queue_);
    }
    for (auto& fn : now) fn();
  }
  // Runs what is posted until `done` holds; false when `limit` passed first.
  bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      run(std::chrono::milliseconds(100));
    }
    return true;
  }
  int posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  int posted_ = 0;
};

}  // namespace korvane::forward::testing
