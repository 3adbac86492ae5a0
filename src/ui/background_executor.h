#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::ui {

// A fixed pool of threads named "korvane-background" for blocking work that must not
// run on the UI thread. Results go back with post_to_ui().
class BackgroundExecutor {
 public:
  explicit BackgroundExecutor(unsigned threads = 4);
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;
  // Finishes the queued tasks, then joins the threads.
  ~BackgroundExecutor();

  void spawn(std::function<void()> task);
  // True once nothing is queued or running; false if that takes longer than `timeout`. For
  // tests that must know a task has finished rather than guess at a time.
  bool wait_until_idle(std::chrono::milliseconds timeout);

  // The application's shared pool.
  static BackgroundExecutor& shared();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvane::ui
