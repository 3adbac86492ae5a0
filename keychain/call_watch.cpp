#include "keychain/call_watch.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/thread_name.h"

namespace korvane::keychain {

using Clock = std::chrono::steady_clock;

struct CallWatch::State {
  CredentialStore* store = nullptr;
  std::thread::id caller;
  std::mutex mutex;
  bool ended = false;
  bool given_up = false;
};

namespace {

// How often a watch that ran out cancels its caller's calls again until the caller returns.
// A call that began after the last cancel (such as the write after the set-up) is then
// ended soon too.
constexpr auto kCancelAgain = std::chrono::milliseconds(50);

// Cancels what the caller runs now, unless the watch ended, and returns whether the watch
// still runs. The watch stays locked while cancelling, so the caller cannot end it and begin
// a call under another watch meanwhile: what is cancelled on its thread belongs to this one.
bool give_up(CallWatch::State& watch) {
  std::lock_guard lock(watch.mutex);
  if (watch.ended) return false;
  watch.given_up = true;
  watch.store->cancel_calls_of(watch.caller);
  return true;
}

class Watcher {
 public:
  // Never destroyed: a call may still end while the program exits (a detached thread, the
  // shared workers' last jobs), and the thread only ever waits.
  static Watcher& shared() {
    static Watcher* const watcher = new Watcher();
    return *watcher;
  }

  void add(Clock::time_point due, std::shared_ptr<CallWatch::State> watch) {
    {
      std::lock_guard lock(mutex_);
      due_.emplace(due, std::move(watch));
    }
    changed_.notify_one();
  }

  void remove(const CallWatch::State* watch) {
    std::lock_guard lock(mutex_);
    std::erase_if(due_, [watch](const auto& entry) { return entry.second.get() == watch; });
  }

 private:
  Watcher() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    base::set_thread_name("keychain-watch");
    std::unique_lock lock(mutex_);
    for (;;) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      // Copy the time, because the watch may end and leave the list during the wait.
      const Clock::time_point next = due_.begin()->first;
      if (Clock::now() < next) {
        changed_.wait_until(lock, next);
        continue;
      }
      auto watch = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      lock.unlock();
      const bool running = give_up(*watch);
      lock.lock();
      if (running) due_.emplace(Clock::now() + kCancelAgain, std::move(watch));
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::shared_ptr<CallWatch::State>> due_;
};

}  // namespace

CallWatch::CallWatch(CredentialStore& store, std::chrono::milliseconds patience) : state_(std::make_shared<State>()) {
  state_->store = &store;
  state_->caller = std::this_thread::get_id();
  Watcher::shared().add(Clock::now() + patience, state_);
}

CallWatch::~CallWatch() {
  (void)end();
}

bool CallWatch::end() {
  Watcher::shared().remove(state_.get());
  std::lock_guard lock(state_->mutex);
  state_->ended = true;
  return state_->given_up;
}

}  // namespace korvane::keychain
