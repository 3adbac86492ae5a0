#pragma once

// A set of concurrent jobs on one runtime that hands back (number, result) pairs
// in the order the jobs finish. Dropping the set cancels the jobs still running;
// their results, if any come, are dropped. Jobs must own their inputs.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "base/watch.h"

namespace korvane::ssh::sftp {

template <class T>
class JobSet {
 public:
  explicit JobSet(const asio::any_io_executor& executor)
      : executor_(executor), state_(std::make_shared<State>(executor)) {}
  JobSet(const JobSet&) = delete;
  JobSet& operator=(const JobSet&) = delete;
  ~JobSet() {
    for (auto& [n, signal] : state_->running) signal->emit(asio::cancellation_type::terminal);
    state_->running.clear();
  }

  void add(std::uint64_t number, asio::awaitable<T> job) {
    auto signal = std::make_shared<asio::cancellation_signal>();
    state_->running.emplace(number, signal);
    asio::co_spawn(
        executor_, std::move(job),
        asio::bind_cancellation_slot(signal->slot(), [state = state_, signal, number](std::exception_ptr e, T value) {
          if (!state->running.erase(number)) return;  // the set has gone
          if (!e) state->done.emplace_back(number, std::move(value));
          state->waker->wake();
        }));
  }

  // Jobs not handed back yet.
  std::size_t size() const { return state_->running.size() + state_->done.size(); }
  bool empty() const { return size() == 0; }

  // The next finished job; nullopt when none is left.
  asio::awaitable<std::optional<std::pair<std::uint64_t, T>>> next() {
    for (;;) {
      state_->waker->reset();
      if (!state_->done.empty()) {
        auto out = std::move(state_->done.front());
        state_->done.pop_front();
        co_return out;
      }
      if (state_->running.empty()) co_return std::nullopt;
      co_await state_->waker->wait(std::nullopt);
    }
  }

  // The same, but gives up with nullopt (the jobs go on) as soon as `stopped()`
  // says so; `stop` wakes the wait whenever that may have changed.
  asio::awaitable<std::optional<std::pair<std::uint64_t, T>>> next_unless(base::WaitSource& stop,
                                                                          std::function<bool()> stopped) {
    stop.attach(state_->waker);
    std::optional<std::pair<std::uint64_t, T>> out;
    for (;;) {
      state_->waker->reset();
      if (!state_->done.empty()) {
        out = std::move(state_->done.front());
        state_->done.pop_front();
        break;
      }
      if (state_->running.empty() || stopped()) break;
      co_await state_->waker->wait(std::nullopt);
    }
    stop.detach(state_->waker);
    co_return out;
  }

 private:
  struct State {
    explicit State(const asio::any_io_executor& ex) : waker(std::make_shared<base::Waker>(ex)) {}
    std::map<std::uint64_t, std::shared_ptr<asio::cancellation_signal>> running;
    std::deque<std::pair<std::uint64_t, T>> done;
    std::shared_ptr<base::Waker> waker;
  };
  asio::any_io_executor executor_;
  std::shared_ptr<State> state_;
};

}  // namespace korvane::ssh::sftp
