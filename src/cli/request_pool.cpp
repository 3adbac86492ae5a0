#include "cli/request_pool.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/thread_name.h"

namespace korvane::cli {

struct RequestPool::Core {
  std::mutex mutex;
  std::deque<std::move_only_function<void()>> waiting;
  std::size_t running = 0;
  std::size_t max_threads = 1;
  bool stopped = false;
};

void RequestPool::serve(const std::shared_ptr<Core>& core) {
  base::set_thread_name("cli-request");
  for (;;) {
    std::move_only_function<void()> job;
    {
      std::lock_guard lock(core->mutex);
      if (core->waiting.empty() || core->stopped) {
        --core->running;
        return;
      }
      job = std::move(core->waiting.front());
      core->waiting.pop_front();
    }
    job();
  }
}

RequestPool::RequestPool(std::size_t max_threads) : core_(std::make_shared<Core>()) {
  core_->max_threads = max_threads == 0 ? 1 : max_threads;
}

RequestPool::~RequestPool() {
  std::deque<std::move_only_function<void()>> dropped;
  std::lock_guard lock(core_->mutex);
  core_->stopped = true;
  dropped.swap(core_->waiting);
}

void RequestPool::post(std::move_only_function<void()> job) {
  std::lock_guard lock(core_->mutex);
  if (core_->stopped) return;
  core_->waiting.push_back(std::move(job));
  if (core_->running >= core_->max_threads) return;
  try {
    // Detached: a request's remote work is not cut short by the server going away.
    std::thread([core = core_] { serve(core); }).detach();
    ++core_->running;
  } catch (const std::system_error&) {
    // No thread to be had: a running one takes the job, else it is dropped (its client
    // sees the connection close).
    if (core_->running == 0) core_->waiting.pop_back();
  }
}

}  // namespace korvane::cli
