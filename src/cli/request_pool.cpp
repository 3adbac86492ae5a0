#include "cli/request_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread_name.h"

namespace korvane::cli {
namespace {

// How long the threads still serving when the pool goes are waited for, off the pool's own
// thread, before they are left to end on their own.
constexpr auto kEndLimit = std::chrono::seconds(3);

}  // namespace

struct RequestPool::Worker {
  std::thread thread;
  bool ended = false;  // under the core's mutex
};

struct RequestPool::Core {
  std::mutex mutex;
  std::condition_variable worker_ended;
  std::deque<std::move_only_function<void()>> waiting;
  std::list<std::shared_ptr<Worker>> workers;  // started, not yet joined
  std::size_t running = 0;
  std::size_t max_threads = 1;
  bool stopped = false;
};

void RequestPool::serve(const std::shared_ptr<Core>& core, const std::shared_ptr<Worker>& self) {
  base::set_thread_name("cli-request");
  for (;;) {
    std::move_only_function<void()> job;
    {
      std::lock_guard lock(core->mutex);
      if (core->waiting.empty() || core->stopped) {
        --core->running;
        self->ended = true;
        core->worker_ended.notify_all();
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
  std::list<std::shared_ptr<Worker>> serving;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopped = true;
    dropped.swap(core_->waiting);
    serving.swap(core_->workers);
  }
  if (serving.empty()) return;
  // A request's remote work is not cut short by the server going away, and the server's
  // owner does not wait for it: the threads are joined on the ending thread, which the
  // program's end waits for, and one still busy after the limit is left.
  ending_.post([core = core_, serving = std::move(serving)]() mutable {
    std::vector<bool> ended;
    {
      std::unique_lock lock(core->mutex);
      core->worker_ended.wait_for(lock, kEndLimit, [&] {
        return std::ranges::all_of(serving, [](const auto& worker) { return worker->ended; });
      });
      for (const auto& worker : serving) ended.push_back(worker->ended);
    }
    std::size_t i = 0;
    for (auto& worker : serving) {
      if (ended[i++])
        worker->thread.join();
      else
        worker->thread.detach();
    }
  });
}

void RequestPool::reap_ended() {
  // A thread marked ended only has to return: joining it here waits for nothing.
  for (auto worker = core_->workers.begin(); worker != core_->workers.end();) {
    if ((*worker)->ended) {
      (*worker)->thread.join();
      worker = core_->workers.erase(worker);
    } else {
      ++worker;
    }
  }
}

void RequestPool::post(std::move_only_function<void()> job) {
  std::lock_guard lock(core_->mutex);
  if (core_->stopped) return;
  core_->waiting.push_back(std::move(job));
  reap_ended();
  if (core_->running >= core_->max_threads) return;
  try {
    auto worker = std::make_shared<Worker>();
    worker->thread = std::thread([core = core_, worker] { serve(core, worker); });
    core_->workers.push_back(std::move(worker));
    ++core_->running;
  } catch (const std::system_error&) {
    // No thread to be had: a running one takes the job, else it is dropped (its client
    // sees the connection close).
    if (core_->running == 0) core_->waiting.pop_back();
  }
}

}  // namespace korvane::cli
