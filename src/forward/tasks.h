#pragma once

// The task sets and the waits of a forward's single-threaded runtime: tasks spawned
// with a cancel of their own whose results are taken as they finish, and one wait on
// several sources at once.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/watch.h"

namespace korvane::forward {

// What a connection task returns: nothing, or the text of its failure.
using TaskOutcome = std::optional<std::string>;

class TaskSet {
 public:
  explicit TaskSet(asio::any_io_executor executor);
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;
  // Cancels what still runs; the runtime winds those tasks down.
  ~TaskSet();

  void spawn(asio::awaitable<TaskOutcome> body);
  // Tasks not yet finished.
  std::size_t running() const;
  // A finished task's outcome, oldest first; a cancelled or failed task gives none.
  std::optional<TaskOutcome> take_finished();
  // Ready while a finished outcome waits to be taken.
  base::WaitSource& finished();
  void cancel_all();
  // Cancels every task and waits until each has ended; their outcomes are dropped.
  asio::awaitable<void> cancel_and_join();

  struct State;

 private:
  asio::any_io_executor executor_;
  std::shared_ptr<State> state_;
};

// Waits until one of the sources is ready or the deadline passes.
asio::awaitable<void> wait_any(const std::vector<base::WaitSource*>& sources,
                               std::optional<std::chrono::steady_clock::time_point> deadline);

// Sleeps for `duration`; false when the coroutine was cancelled.
asio::awaitable<bool> sleep_for(std::chrono::steady_clock::duration duration);

}  // namespace korvane::forward
