#pragma once

// Where the sync service's time and threads come from: the UI loop's posts and timers,
// the monotonic and the wall clock, and the threads blocking steps run on. The program uses
// the real ones (`ui_runtime`); tests hand in a clock they move themselves.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace korvane::base {
class Executor;
}

namespace korvane::sync_service {

// Dropping or cancelling it keeps its task from running.
class TimerToken {
 public:
  TimerToken() = default;
  explicit TimerToken(std::shared_ptr<bool> live) : live_(std::move(live)) {}
  TimerToken(TimerToken&&) noexcept = default;
  TimerToken& operator=(TimerToken&& other) noexcept {
    cancel();
    live_ = std::move(other.live_);
    return *this;
  }
  ~TimerToken() { cancel(); }
  void cancel() {
    if (live_) *live_ = false;
    live_.reset();
  }
  bool armed() const { return live_ && *live_; }

 private:
  std::shared_ptr<bool> live_;
};

struct SyncRuntime {
  using Instant = std::chrono::steady_clock::time_point;
  std::function<Instant()> now;
  std::function<std::uint64_t()> wall_ms;  // since 1970; 0 before
  // Runs `task` on the UI thread, after `delay_ms` (0: on the next turn).
  std::function<void(int delay_ms, std::function<void()> task)> post_after;
  // Runs `job` off the UI thread.
  std::function<void(std::move_only_function<void()> job)> run_in_background;
  // Posts a job whose result comes back on the UI thread.
  template <class T>
  void background(std::move_only_function<T()> job, std::function<void(T)> done) const;

  // A timer that runs `task` on the UI thread after `delay_ms` unless its token goes first.
  TimerToken after(int delay_ms, std::function<void()> task) const {
    auto live = std::make_shared<bool>(true);
    post_after(delay_ms, [live, task = std::move(task)] {
      if (*live) {
        *live = false;
        task();
      }
    });
    return TimerToken(live);
  }
};

template <class T>
void SyncRuntime::background(std::move_only_function<T()> job, std::function<void(T)> done) const {
  auto post = post_after;
  run_in_background([job = std::move(job), done = std::move(done), post]() mutable {
    auto value = std::make_shared<T>(job());
    post(0, [done = std::move(done), value] { done(std::move(*value)); });
  });
}

// The sync's own threads (two "korvane-sync" workers) for the blocking steps, so that a slow
// store holds none of the shared workers. Its owner (the window's sync binding) keeps it
// and destroys it on the UI thread, never from a job. That returns at once: the jobs queued
// still run, the threads end after them and are joined then (at the latest by the owner of
// the process's executors), and a runtime kept past it drops what it is given to run off
// the UI thread.
class SyncThreads {
 public:
  SyncThreads();
  SyncThreads(const SyncThreads&) = delete;
  SyncThreads& operator=(const SyncThreads&) = delete;
  ~SyncThreads();

  // The UI loop's timers and the clocks, with the blocking steps on these threads.
  SyncRuntime ui_runtime() const;

 private:
  std::shared_ptr<base::Executor> executor_;
};

}  // namespace korvane::sync_service
