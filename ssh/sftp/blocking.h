#pragma once

// Local file-system calls of an SFTP worker leave its runtime: a small pool of
// threads shared by every worker runs them, and the caller awaits the result.
// A job must own what it touches (capture by value): its caller may be gone by
// the time it ends.

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/watch.h"

namespace korvane::ssh::sftp {

void post_local_call(std::function<void()> job);

// Starts `job` on the pool at once; its result comes in the slot.
template <class T>
std::shared_ptr<base::OneShot<T>> start_local(std::function<T()> job) {
  auto slot = std::make_shared<base::OneShot<T>>();
  post_local_call([slot, job = std::move(job)] { slot->send(job()); });
  return slot;
}

// The result of a job that `start_local` started, once it is there.
template <class T>
asio::awaitable<T> await_local(std::shared_ptr<base::OneShot<T>> slot) {
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  slot->attach(waker);
  for (;;) {
    waker->reset();
    if (slot->ready()) break;
    co_await waker->wait(std::nullopt);
  }
  slot->detach(waker);
  co_return std::move(*slot->take());
}

template <class T>
asio::awaitable<T> run_local(std::function<T()> job) {
  co_return co_await await_local(start_local(std::move(job)));
}

}  // namespace korvane::ssh::sftp
