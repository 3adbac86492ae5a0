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
// How long the pool's end lets running jobs finish by themselves before it stops them.
constexpr auto kAnsweredGrace = std::chrono::milliseconds(250);

}  // namespace

struct RequestPool::Waiting {
  Job job;
  Job stop;
};

struct RequestPool::Worker {
  std::thread thread;
  Job stop;            // stops the job it runs; guarded by the core's mutex
  bool ended = false;  // under the core's mutex
};

struct RequestPool::Core {
  std::mutex mutex;
  std::condition_variable worker_ended;
  std::deque<Waiting> waiting;
  std::list<std::shared_ptr<Worker>> workers;  // started, not yet joined
  std::size_t running = 0;
  std::size_t max_threads = 1;
  bool stopped = false;
};

void RequestPool::serve(const std::shared_ptr<Core>& core, const std::shared_ptr<Worker>& self) {
  base::set_thread_name("cli-request");
  for (;;) {
    Job job;
    Job stop;  // the ended job's stop, destroyed once the lock is released
    {
      std::lock_guard lock(core->mutex);
      if (core->waiting.empty() || core->stopped) {
        --core->running;
        self->ended = true;
        core->worker_ended.notify_all();
        return;
      }
      job = std::move(core->waiting.front().job);
      self->stop = std::move(core->waiting.front().stop);
      core->waiting.pop_front();
    }
    job();
    // What the job holds goes before its stop: a client's socket closes with the last of them.
    job = nullptr;
    std::lock_guard lock(core->mutex);
    stop = std::move(self->stop);
  }
}

RequestPool::RequestPool(std::size_t max_threads) : core_(std::make_shared<Core>()) {
  core_->max_threads = max_threads == 0 ? 1 : max_threads;
}

RequestPool::~RequestPool() {
  std::deque<Waiting> dropped;
  std::list<std::shared_ptr<Worker>> serving;
  {
    std::unique_lock lock(core_->mutex);
    core_->stopped = true;
    dropped.swap(core_->waiting);
    // A job the server's end has just answered (a change it will not make) writes its reply
    // at once: it is given that moment before the sockets are shut under it.
    core_->worker_ended.wait_for(lock, kAnsweredGrace, [&] {
      return std::ranges::all_of(core_->workers, [](const auto& worker) { return worker->ended; });
    });
    serving.swap(core_->workers);
    // Under the lock, so that no job ends and lets its stop go meanwhile; a stop only
    // shuts a socket and sets a flag.
    for (const auto& worker : serving)
      if (worker->stop) worker->stop();
  }
  if (serving.empty()) return;
  // The jobs told to stop end soon, and the server's owner does not wait for them: the
  // threads are joined on the ending thread, which the program's end waits for; one whose
  // job ignored its stop and is still busy after the limit is left.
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

void RequestPool::post(Job job, Job stop) {
  std::lock_guard lock(core_->mutex);
  if (core_->stopped) return;
  core_->waiting.push_back({std::move(job), std::move(stop)});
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
