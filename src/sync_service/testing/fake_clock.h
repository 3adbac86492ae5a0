#pragma once

// A clock that tests move themselves, for the sync service's timers, with a real executor
// for its background jobs: `settle` runs what is due now (the answers of finished jobs
// included), `advance` moves the time on and runs the timers it passes, in order.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/executor.h"
#include "sync_service/runtime.h"

namespace korvane::sync_service::testing {

class FakeClock {
 public:
  FakeClock() : executor_("sync-test", 2) {}
  ~FakeClock() { (void)executor_.wait_idle(std::chrono::seconds(30)); }

  SyncRuntime runtime() {
    SyncRuntime r;
    r.now = [this] { return SyncRuntime::Instant{} + std::chrono::milliseconds(now_ms()); };
    r.wall_ms = [this] { return kEpochMs + now_ms(); };
    r.post_after = [this](int delay, std::function<void()> task) {
      std::lock_guard lock(mutex_);
      timers_.push_back({now_ms_ + static_cast<std::uint64_t>(std::max(delay, 0)), seq_++, std::move(task)});
    };
    r.run_in_background = [this](std::move_only_function<void()> job) { executor_.post(std::move(job)); };
    return r;
  }

  std::uint64_t now_ms() const {
    std::lock_guard lock(mutex_);
    return now_ms_;
  }

  // `jobs` is how long to wait for background jobs; short where a job is held on purpose.
  void settle(std::chrono::milliseconds jobs = std::chrono::seconds(10)) {
    for (;;) {
      (void)executor_.wait_idle(jobs);
      auto task = take_due();
      if (!task) return;
      (*task)();
    }
  }

  void advance(std::uint64_t ms, std::chrono::milliseconds jobs = std::chrono::seconds(10)) {
    const std::uint64_t target = now_ms() + ms;
    for (;;) {
      settle(jobs);
      std::optional<std::uint64_t> next;
      {
        std::lock_guard lock(mutex_);
        for (const auto& t : timers_)
          if (t.at <= target && (!next || t.at < *next)) next = t.at;
        now_ms_ = next ? *next : target;
      }
      if (!next) {
        settle(jobs);
        return;
      }
    }
  }

  static constexpr std::uint64_t kEpochMs = 1'800'000'000'000;

 private:
  struct Timer {
    std::uint64_t at;
    std::uint64_t seq;
    std::function<void()> task;
  };
  std::optional<std::function<void()>> take_due() {
    std::lock_guard lock(mutex_);
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->at <= now_ms_ && (due == timers_.end() || std::tie(it->at, it->seq) < std::tie(due->at, due->seq)))
        due = it;
    if (due == timers_.end()) return std::nullopt;
    auto task = std::move(due->task);
    timers_.erase(due);
    return task;
  }

  mutable std::mutex mutex_;
  std::uint64_t now_ms_ = 1'000'000;
  std::uint64_t seq_ = 0;
  std::vector<Timer> timers_;
  base::Executor executor_;
};

}  // namespace korvane::sync_service::testing
