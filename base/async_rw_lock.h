#pragma once

// A read/write lock for coroutines of one single-threaded Asio runtime. Waiters
// are served in arrival order: a waiting writer is not overtaken by later readers.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <deque>
#include <memory>

#include "base/watch.h"

namespace korvane::base {

class AsyncRwLock {
 public:
  class Guard {
   public:
    Guard(AsyncRwLock* lock, bool writer) : lock_(lock), writer_(writer) {}
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)), writer_(other.writer_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->release(writer_);
    }

   private:
    AsyncRwLock* lock_;
    bool writer_;
  };

  asio::awaitable<Guard> read() {
    co_await acquire(false);
    co_return Guard(this, false);
  }
  asio::awaitable<Guard> write() {
    co_await acquire(true);
    co_return Guard(this, true);
  }

 private:
  struct Waiter {
    bool writer = false;
    bool granted = false;
    std::shared_ptr<Waker> waker;
  };

  asio::awaitable<void> acquire(bool writer) {
    if (queue_.empty() && (writer ? (!writer_ && readers_ == 0) : !writer_)) {
      take(writer);
      co_return;
    }
    auto w = std::make_shared<Waiter>();
    w->writer = writer;
    w->waker = std::make_shared<Waker>(co_await asio::this_coro::executor);
    queue_.push_back(w);
    // A cancelled wait goes on waiting: the lock is only ever held for a moment.
    while (!w->granted) co_await w->waker->wait(std::nullopt);
  }

  void take(bool writer) {
    if (writer)
      writer_ = true;
    else
      ++readers_;
  }

  void release(bool writer) {
    if (writer)
      writer_ = false;
    else
      --readers_;
    while (!queue_.empty()) {
      auto& next = queue_.front();
      if (next->writer ? (writer_ || readers_ > 0) : writer_) break;
      take(next->writer);
      next->granted = true;
      next->waker->wake();
      const bool was_writer = next->writer;
      queue_.pop_front();
      if (was_writer) break;
    }
  }

  std::deque<std::shared_ptr<Waiter>> queue_;
  int readers_ = 0;
  bool writer_ = false;
};

}  // namespace korvane::base
