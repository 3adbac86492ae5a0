#include "base/executor.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "base/thread_name.h"

namespace korvane::base {

// Guarded by the executor's mutex. A job posted without a lane gets a lane of its own.
struct Executor::Lane::State {
  std::deque<Job> jobs;
  bool scheduled = false;  // true while in the ready queue or running; the next job waits
  std::condition_variable drained;
};

namespace {

// Moves every job not yet started out of `ready` into `into`, to be destroyed once the
// executor's mutex is released, and marks their lanes drained. Under the executor's mutex.
template <class Ready>
void take_queued(Ready& ready, std::vector<Executor::Job>& into) {
  for (auto& lane : ready) {
    for (auto& job : lane->jobs) into.push_back(std::move(job));
    lane->jobs.clear();
    lane->scheduled = false;
    lane->drained.notify_all();
  }
  ready.clear();
}

}  // namespace

Executor::Executor(std::string role, unsigned threads) : role_(std::move(role)), max_threads_(threads ? threads : 1) {}

Executor::~Executor() {
  shutdown();
}

void Executor::shutdown() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;  // no worker starts any more; those running drain the queue
    workers.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : workers) t.join();
  // Jobs posted while the last workers were ending have no worker left to run them.
  std::vector<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    take_queued(ready_, dropped);
  }
}

bool Executor::stop_by(std::chrono::steady_clock::time_point until) {
  std::vector<Job> dropped;  // destroyed after the lock is released, as they may post
  std::vector<std::thread> workers;
  bool idle = false;
  {
    std::unique_lock lock(mutex_);
    idle = idle_.wait_until(lock, until, [&] { return ready_.empty() && running_ == 0; });
    closed_ = true;
    stopping_ = true;
    dropping_ = true;
    take_queued(ready_, dropped);
    // Idle workers only wait for work, so joining them returns at once; a busy one is left.
    if (idle) workers.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : workers) t.join();
  return idle;
}

namespace {

// How long the process's end waits in all for the jobs still under way in its executors.
constexpr std::chrono::seconds kEndPatience{3};

// Executors whose jobs outlast the process's end: held here, never destroyed, so their
// workers keep a living executor until the process ends under them.
std::vector<std::shared_ptr<Executor>>& left_running() {
  static auto* left = new std::vector<std::shared_ptr<Executor>>;
  return *left;
}

// The process's executors, in the order they were made. The registry keeps each one until
// static destruction, so a reference handed out stays valid while the program runs; a
// stopped one drops what is posted to it.
struct ProcessRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<Executor>> made;     // those still to stop at the end
  std::vector<std::shared_ptr<Executor>> retired;  // closed, their workers not yet joined
  ~ProcessRegistry() { stop(); }
  void stop() {
    std::vector<std::shared_ptr<Executor>> going;
    {
      std::lock_guard lock(mutex);
      going.swap(retired);
      // The retired ones were let go last: they stop first, then the others, the last made
      // first, so that a job of a later one may still post to an earlier one.
      going.insert(going.end(), made.rbegin(), made.rend());
    }
    // A job may wait on a slow peer for its whole time limit, or on a dead mount for ever, so
    // the end waits for them a while in all; then what has not started is dropped, and an
    // executor whose job still runs is left running, never destroyed, to end with the process.
    const auto until = std::chrono::steady_clock::now() + kEndPatience;
    for (auto& executor : going)
      if (!executor->stop_by(until)) {
        std::lock_guard lock(mutex);
        std::erase(made, executor);
        left_running().push_back(std::move(executor));
      }
  }
};

ProcessRegistry& process_registry() {
  static ProcessRegistry registry;
  return registry;
}

}  // namespace

Executor& Executor::shared() {
  static Executor& executor = for_process("background", 4);
  return executor;
}

Executor& Executor::for_process(std::string role, unsigned threads) {
  auto& registry = process_registry();
  std::lock_guard lock(registry.mutex);
  return *registry.made.emplace_back(std::make_shared<Executor>(std::move(role), threads));
}

void Executor::retire(std::shared_ptr<Executor> executor) {
  if (!executor) return;
  executor->close();
  auto& registry = process_registry();
  std::vector<std::shared_ptr<Executor>> ended;
  {
    std::lock_guard lock(registry.mutex);
    // Those retired before whose workers have run out of work are joined here, so that a
    // program that lets many go holds no ended threads.
    auto& retired = registry.retired;
    retired.push_back(std::move(executor));
    for (auto e = retired.begin(); e != retired.end();) {
      if ((*e)->drained_after_close()) {
        ended.push_back(std::move(*e));
        e = retired.erase(e);
      } else {
        ++e;
      }
    }
  }
  for (auto& e : ended) e->shutdown();
}

void Executor::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    stopping_ = true;
  }
  wake_.notify_all();
}

bool Executor::drained_after_close() {
  std::lock_guard lock(mutex_);
  return closed_ && ready_.empty() && running_ == 0;
}

RetiringExecutor::RetiringExecutor(std::string role, unsigned threads)
    : executor_(std::make_shared<Executor>(std::move(role), threads)) {}

RetiringExecutor& RetiringExecutor::operator=(RetiringExecutor&& other) noexcept {
  if (this != &other) {
    Executor::retire(std::move(executor_));
    executor_ = std::move(other.executor_);
  }
  return *this;
}

RetiringExecutor::~RetiringExecutor() {
  Executor::retire(std::move(executor_));
}

void RetiringExecutor::post(Executor::Job job) {
  if (executor_) executor_->post(std::move(job));
}

ProcessExecutors::~ProcessExecutors() {
  shutdown();
}

void ProcessExecutors::shutdown() {
  process_registry().stop();
}

void Executor::post(Job job) {
  auto lane = std::make_shared<Lane::State>();
  std::lock_guard lock(mutex_);
  if (closed_) return;  // the job is destroyed after the lock is released, as it may post
  lane->jobs.push_back(std::move(job));
  enqueue(std::move(lane));
}

Executor::Lane Executor::make_lane() {
  return Lane(*this, std::make_shared<Lane::State>());
}

void Executor::Lane::post(Job job) {
  std::lock_guard lock(owner_->mutex_);
  if (owner_->closed_) return;  // dropped as in Executor::post
  state_->jobs.push_back(std::move(job));
  if (!state_->scheduled) owner_->enqueue(state_);
}

void Executor::Lane::wait() const {
  std::unique_lock lock(owner_->mutex_);
  state_->drained.wait(lock, [&] { return !state_->scheduled; });
}

void Executor::enqueue(std::shared_ptr<Lane::State> lane) {
  lane->scheduled = true;
  ready_.push_back(std::move(lane));
  // A worker of its own for each lane waiting, up to the bound.
  if (ready_.size() > waiting_ && threads_.size() < max_threads_ && !stopping_) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) throw;
    }
  }
  wake_.notify_one();
}

bool Executor::wait_idle(std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return ready_.empty() && running_ == 0; });
}

void Executor::run() {
  set_thread_name(role_);
  std::unique_lock lock(mutex_);
  for (;;) {
    while (ready_.empty()) {
      if (stopping_) return;
      ++waiting_;
      wake_.wait(lock);
      --waiting_;
    }
    auto lane = std::move(ready_.front());
    ready_.pop_front();
    Job job = std::move(lane->jobs.front());
    lane->jobs.pop_front();
    ++running_;
    lock.unlock();
    job();
    job = nullptr;  // destroy what the job holds before the job counts as done
    lock.lock();
    --running_;
    if (dropping_ && !lane->jobs.empty()) {
      // Stopped at the end: the rest of the lane never starts.
      std::deque<Job> rest;
      rest.swap(lane->jobs);
      lock.unlock();
      rest.clear();
      lock.lock();
    }
    if (!lane->jobs.empty()) {
      ready_.push_back(std::move(lane));
      wake_.notify_one();
    } else {
      lane->scheduled = false;
      lane->drained.notify_all();
    }
    if (ready_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace korvane::base
