#pragma once

// A channel between threads: many senders, one or more receivers, a bound with
// backpressure, and an end that everybody can see.
//
//   auto [tx, rx] = base::make_channel<Msg>(64);          // at most 64 items queued
//   auto [tx, rx] = base::make_channel<Chunk>(8 << 20, [](const Chunk& c) { return c.size(); });
//   auto [tx, rx] = base::make_channel<Msg>(base::kUnbounded);
//
// - The bound counts weight: one per item unless a weigh function says otherwise. A
//   sender waits while the queued weight plus its item's would pass the bound; an item
//   heavier than the whole bound still goes through once the queue is empty.
// - Senders and receivers are copied to share an end. The channel is closed for the
//   receivers when every sender is gone (what is queued can still be taken), and for the
//   senders when every receiver is gone or one of them called close(); a send then fails
//   at once and a waiting sender wakes up with its item refused.
// - Blocking threads use send / recv / recv_until; coroutines on a single-threaded Asio
//   runtime use async_send / async_recv, which suspend instead of blocking the runtime.
//   A Receiver is a WaitSource (watch.h), so one Waker can watch it with other sources.
// - Each sender's items arrive in its order; there is no order between senders.

#include <asio/awaitable.hpp>
#include <asio/this_coro.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/watch.h"

namespace korvane::base {

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

enum class RecvError : std::uint8_t {
  Empty,   // nothing queued (try_recv), or the deadline passed (recv_until)
  Closed,  // every sender is gone and nothing is left
};

enum class SendError : std::uint8_t {
  Full,    // try_send only: the bound leaves no room now
  Closed,  // no receiver will take it
};

namespace detail {

template <class T>
struct ChannelState {
  using Clock = std::chrono::steady_clock;

  ChannelState(std::size_t cap, std::function<std::size_t(const T&)> w) : capacity(cap), weigh(std::move(w)) {}

  std::size_t weight_of(const T& v) const { return weigh ? weigh(v) : 1; }
  bool has_room(std::size_t w) const { return weight == 0 || (weight <= capacity && w <= capacity - weight); }

  // Under `mutex`.
  void push(T&& v, std::size_t w) {
    items.emplace_back(std::move(v), w);
    weight += w;
    not_empty.notify_one();
    recv_wakers.wake_all();
  }
  T pop() {
    auto [v, w] = std::move(items.front());
    items.pop_front();
    weight -= w;
    not_full.notify_all();
    send_wakers.wake_all();
    return std::move(v);
  }
  void close_for_senders() {
    receivers_closed = true;
    items.clear();
    weight = 0;
    not_full.notify_all();
    not_empty.notify_all();
    send_wakers.wake_all();
    recv_wakers.wake_all();
  }
  bool senders_gone() const { return senders == 0; }

  std::mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<std::pair<T, std::size_t>> items;
  std::size_t weight = 0;
  const std::size_t capacity;
  const std::function<std::size_t(const T&)> weigh;
  std::size_t senders = 0;
  std::size_t receivers = 0;
  bool receivers_closed = false;  // every receiver gone, or close() called
  WakerList recv_wakers;
  WakerList send_wakers;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { attach(); }
  Sender(const Sender& o) : state_(o.state_) { attach(); }
  Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
  Sender& operator=(const Sender& o) {
    if (this != &o) {
      reset();
      state_ = o.state_;
      attach();
    }
    return *this;
  }
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      reset();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  ~Sender() { reset(); }

  explicit operator bool() const { return state_ != nullptr; }

  // Waits for room; false when no receiver will take the item (it is dropped).
  bool send(T value) {
    if (!state_) return false;
    auto& s = *state_;
    const std::size_t w = s.weight_of(value);
    std::unique_lock lock(s.mutex);
    s.not_full.wait(lock, [&] { return s.receivers_closed || s.has_room(w); });
    if (s.receivers_closed) return false;
    s.push(std::move(value), w);
    return true;
  }

  // Never waits. On Full the item stays with the caller.
  std::expected<void, SendError> try_send(T& value) {
    if (!state_) return std::unexpected(SendError::Closed);
    auto& s = *state_;
    const std::size_t w = s.weight_of(value);
    std::lock_guard lock(s.mutex);
    if (s.receivers_closed) return std::unexpected(SendError::Closed);
    if (!s.has_room(w)) return std::unexpected(SendError::Full);
    s.push(std::move(value), w);
    return {};
  }

  // The coroutine form of send: suspends while the bound leaves no room.
  asio::awaitable<bool> async_send(T value) {
    if (!state_) co_return false;
    auto waker = std::make_shared<Waker>(co_await asio::this_coro::executor);
    for (;;) {
      waker->reset();
      {
        std::lock_guard lock(state_->mutex);
        state_->send_wakers.add(waker);
      }
      auto sent = try_send(value);
      if (sent || sent.error() == SendError::Closed) {
        std::lock_guard lock(state_->mutex);
        state_->send_wakers.remove(waker);
        co_return bool(sent);
      }
      co_await waker->wait(std::nullopt);
      std::lock_guard lock(state_->mutex);
      state_->send_wakers.remove(waker);
    }
  }

  // True when an item of `weight` fits now, or when no receiver is left (a send then
  // fails at once). With attach / detach, a loop can wait for this beside other sources.
  bool room_for(std::size_t weight) const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receivers_closed || state_->has_room(weight);
  }
  void attach(const std::shared_ptr<Waker>& w) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->send_wakers.add(w);
  }
  void detach(const std::shared_ptr<Waker>& w) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->send_wakers.remove(w);
  }

  // True once no receiver will take anything.
  bool is_closed() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->receivers_closed;
  }

  // Drops this end; the channel closes for the receivers with its last sender.
  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) {
        state_->not_empty.notify_all();
        state_->recv_wakers.wake_all();
      }
    }
    state_.reset();
  }

 private:
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver : public WaitSource {
 public:
  using Clock = std::chrono::steady_clock;

  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) { attach(); }
  Receiver(const Receiver& o) : WaitSource(), state_(o.state_) { attach(); }
  Receiver(Receiver&& o) noexcept : state_(std::move(o.state_)) {}
  Receiver& operator=(const Receiver& o) {
    if (this != &o) {
      reset();
      state_ = o.state_;
      attach();
    }
    return *this;
  }
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  ~Receiver() override { reset(); }

  explicit operator bool() const { return state_ != nullptr; }

  // Waits for an item; nullopt once every sender is gone and nothing is left.
  std::optional<T> recv() {
    auto r = recv_until(std::nullopt);
    if (!r) return std::nullopt;
    return std::move(*r);
  }

  // Waits for an item until `deadline` (none: no limit): Empty when it passed.
  std::expected<T, RecvError> recv_until(std::optional<Clock::time_point> deadline) {
    if (!state_) return std::unexpected(RecvError::Closed);
    auto& s = *state_;
    std::unique_lock lock(s.mutex);
    auto ready = [&] { return !s.items.empty() || s.senders_gone() || s.receivers_closed; };
    if (deadline) {
      if (!s.not_empty.wait_until(lock, *deadline, ready)) return std::unexpected(RecvError::Empty);
    } else {
      s.not_empty.wait(lock, ready);
    }
    return take_locked();
  }

  std::expected<T, RecvError> try_recv() {
    if (!state_) return std::unexpected(RecvError::Closed);
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // The coroutine form of recv.
  asio::awaitable<std::optional<T>> async_recv() {
    if (!state_) co_return std::nullopt;
    auto waker = std::make_shared<Waker>(co_await asio::this_coro::executor);
    for (;;) {
      waker->reset();
      attach(waker);
      auto r = try_recv();
      if (r || r.error() == RecvError::Closed) {
        detach(waker);
        if (!r) co_return std::nullopt;
        co_return std::move(*r);
      }
      co_await waker->wait(std::nullopt);
      detach(waker);
    }
  }

  // Refuses further sends; what is queued is dropped and waiting senders wake.
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->close_for_senders();
  }

  // An item is there, or the channel ended.
  bool ready() override {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return !state_->items.empty() || state_->senders_gone() || state_->receivers_closed;
  }
  void attach(const std::shared_ptr<Waker>& w) override {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->recv_wakers.add(w);
  }
  void detach(const std::shared_ptr<Waker>& w) override {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->recv_wakers.remove(w);
  }

  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->receivers == 0) state_->close_for_senders();
    }
    state_.reset();
  }

 private:
  friend struct ReceiverWatch;  // the tests' look at the weight queued (testing/)
  void attach() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->receivers;
  }
  // Under the state's mutex.
  std::expected<T, RecvError> take_locked() {
    auto& s = *state_;
    if (!s.items.empty()) return s.pop();
    if (s.senders_gone() || s.receivers_closed) return std::unexpected(RecvError::Closed);
    return std::unexpected(RecvError::Empty);
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// `capacity` in weight units (kUnbounded: no bound); `weigh` gives an item's weight,
// 1 when not given.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity, std::function<std::size_t(const T&)> weigh = {}) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity, std::move(weigh));
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace korvane::base
