#pragma once

// Runs an operation beside a stop condition on the same runtime. When the stop
// comes first the operation is cancelled where it waits and left to wind down on
// its own; its result, if it still makes one, is dropped. An operation raced here
// must own what it uses (take it by value), since its caller may be gone when it
// ends.

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/watch.h"

namespace korvane::ssh::sftp {

// The operation's result, or nullopt when `stopped` turned true first. `stopped`
// is asked before the start and whenever `stop` wakes.
template <class T>
asio::awaitable<std::optional<T>> race_stop(asio::awaitable<T> op, base::WaitSource& stop,
                                            std::function<bool()> stopped) {
  struct State {
    std::optional<T> result;
    bool done = false;
    asio::cancellation_signal signal;
  };
  auto ex = co_await asio::this_coro::executor;
  auto state = std::make_shared<State>();
  auto waker = std::make_shared<base::Waker>(ex);
  stop.attach(waker);
  asio::co_spawn(ex, std::move(op),
                 asio::bind_cancellation_slot(state->signal.slot(), [state, waker](std::exception_ptr e, T value) {
                   if (!e) state->result.emplace(std::move(value));
                   state->done = true;
                   waker->wake();
                 }));
  for (;;) {
    waker->reset();
    if (state->done) break;
    if (stopped()) {
      stop.detach(waker);
      state->signal.emit(asio::cancellation_type::terminal);
      co_return std::nullopt;
    }
    co_await waker->wait(std::nullopt);
  }
  stop.detach(waker);
  co_return std::move(state->result);
}

}  // namespace korvane::ssh::sftp
