/*
 * Hands runs from request threads to the UI thread in arrival order through a deque under one
 * mutex, calling the waker and the refusals only after unlocking.
 */
#include "cli/terminal_runs.h"

#include <utility>

namespace korvane::cli {

void CliTerminalRunQueue::set_waker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

void CliTerminalRunQueue::push(PendingTerminalRun run) {
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(run));
    waker = waker_;
  }
  if (waker) waker();
}

std::optional<PendingTerminalRun> CliTerminalRunQueue::take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  PendingTerminalRun first = std::move(queue_.front());
  queue_.pop_front();
  return first;
}

void CliTerminalRunQueue::refuse_all() {
  std::deque<PendingTerminalRun> waiting;
  {
    std::lock_guard lock(mutex_);
    // Emptying the queue in one locked step means a run goes either to take() or to refusal, never
    // to both.
    waiting.swap(queue_);
  }
  // Outside the lock: a refusal wakes the request thread, which may queue again.
  for (auto& run : waiting) run.start(false);
}

}  // namespace korvane::cli
