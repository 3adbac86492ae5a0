/*
 * Each worker loops in run(), taking the oldest task from a shared queue and running it with the
 * mutex released. That mutex guards the queue, the running count and the stop flag; wake_ signals
 * new work or shutdown, and idle_ signals a finished task.
 */
#include "ui/background_executor.h"

#include "base/thread_name.h"

namespace korvane::ui {

BackgroundExecutor::BackgroundExecutor(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

BackgroundExecutor::~BackgroundExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void BackgroundExecutor::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

bool BackgroundExecutor::wait_until_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return queue_.empty() && running_ == 0; });
}

BackgroundExecutor& BackgroundExecutor::shared() {
  static BackgroundExecutor pool;
  return pool;
}

void BackgroundExecutor::run() {
  base::set_thread_name("background");
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Empty here means stopping_ is set, so tasks still queued at shutdown run before the
      // workers leave.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      // Counted under the same lock as the pop, so wait_until_idle() cannot see the task as
      // neither queued nor running.
      ++running_;
    }
    task();
    task = nullptr;  // what it holds goes before the pool counts it done
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

}  // namespace korvane::ui
