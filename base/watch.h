#pragma once

// Small cross-thread signals for single-threaded Asio runtimes: a waker
// that another thread can poke, a watched value with a version, and a one-shot slot.

#include <asio/redirect_error.hpp>
#include <asio/awaitable.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::base {

// Wakes one waiting coroutine; wake() may be called from any thread.
class Waker : public std::enable_shared_from_this<Waker> {
 public:
  explicit Waker(const asio::any_io_executor& ex) : timer_(std::in_place, ex) {}
  // For a loop outside Asio (the UI's): the first wake() after a reset calls `on_wake`, on
  // the waking thread and under the source's lock, so it may only post. No wait().
  explicit Waker(std::function<void()> on_wake) : on_wake_(std::move(on_wake)) {}

  void wake() {
    if (on_wake_) {
      if (!woken_.exchange(true)) on_wake_();
      return;
    }
    woken_.store(true);
    // On the waiter's own thread the timer is cancelled at once (its handler still
    // runs later, from the queue): one turn of the queue fewer for every wake.
    asio::dispatch(timer_->get_executor(), [self = shared_from_this()] { self->timer_->cancel(); });
  }
  void reset() { woken_.store(false); }

  // Returns when woken (also before the call) or at `deadline`.
  asio::awaitable<void> wait(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (woken_.load()) co_return;
    timer_->expires_at(deadline.value_or(std::chrono::steady_clock::time_point::max()));
    std::error_code ignored;
    co_await timer_->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

 private:
  std::optional<asio::steady_timer> timer_;
  std::function<void()> on_wake_;
  std::atomic<bool> woken_{false};
};

// Something a waiting coroutine can watch: it tells whether it is ready and wakes
// the attached waker when that may have changed.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  virtual bool ready() = 0;
  virtual void attach(const std::shared_ptr<Waker>& waker) = 0;
  virtual void detach(const std::shared_ptr<Waker>& waker) = 0;
};

// Ready when either source is; `second` may be null. For a wait that watches two.
class EitherSource final : public WaitSource {
 public:
  EitherSource(WaitSource& first, WaitSource* second) : first_(first), second_(second) {}
  bool ready() override { return first_.ready() || (second_ && second_->ready()); }
  void attach(const std::shared_ptr<Waker>& w) override {
    first_.attach(w);
    if (second_) second_->attach(w);
  }
  void detach(const std::shared_ptr<Waker>& w) override {
    first_.detach(w);
    if (second_) second_->detach(w);
  }

 private:
  WaitSource& first_;
  WaitSource* second_;
};

namespace detail {

class WakerList {
 public:
  void add(const std::shared_ptr<Waker>& w) { wakers_.push_back(w); }
  void remove(const std::shared_ptr<Waker>& w) {
    std::erase_if(wakers_, [&](const std::weak_ptr<Waker>& x) {
      auto p = x.lock();
      return !p || p == w;
    });
  }
  void wake_all() {
    for (auto& x : wakers_)
      if (auto p = x.lock()) p->wake();
  }

 private:
  std::vector<std::weak_ptr<Waker>> wakers_;
};

template <class T>
struct WatchState {
  std::mutex mutex;
  T value;
  std::uint64_t version = 0;
  bool sender_alive = true;
  WakerList wakers;
};

}  // namespace detail

template <class T>
class WatchReceiver;

// The sending end of a watched value. Dropping it counts as a change for receivers
// that treat a lost sender as a signal (the cancel signal does).
template <class T>
class WatchSender {
 public:
  explicit WatchSender(T initial) : state_(std::make_shared<detail::WatchState<T>>()) {
    state_->value = std::move(initial);
  }
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;
  ~WatchSender() { close(); }

  void set(T value) {
    std::lock_guard lock(state_->mutex);
    state_->value = std::move(value);
    ++state_->version;
    state_->wakers.wake_all();
  }
  T get() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }
  WatchReceiver<T> subscribe() const;

 private:
  void close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
    state_->wakers.wake_all();
  }
  std::shared_ptr<detail::WatchState<T>> state_;
};

// A receiver remembers the version it saw when it was made; copies keep it. A receiver
// moved from watches nothing and may only be assigned to or destroyed.
template <class T>
class WatchReceiver : public WaitSource {
 public:
  explicit WatchReceiver(std::shared_ptr<detail::WatchState<T>> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
  }
  WatchReceiver(const WatchReceiver&) = default;
  WatchReceiver& operator=(const WatchReceiver&) = default;
  WatchReceiver(WatchReceiver&&) noexcept = default;
  WatchReceiver& operator=(WatchReceiver&&) noexcept = default;
  ~WatchReceiver() override = default;

  T borrow() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }
  // The value, and marks the current version as seen.
  T borrow_and_update() {
    std::lock_guard lock(state_->mutex);
    seen_ = state_->version;
    return state_->value;
  }
  // A new value since this receiver's version, or the sender is gone.
  bool changed() const {
    std::lock_guard lock(state_->mutex);
    return state_->version != seen_ || !state_->sender_alive;
  }
  bool ready() override { return changed(); }
  void attach(const std::shared_ptr<Waker>& w) override {
    std::lock_guard lock(state_->mutex);
    state_->wakers.add(w);
  }
  void detach(const std::shared_ptr<Waker>& w) override {
    std::lock_guard lock(state_->mutex);
    state_->wakers.remove(w);
  }

 private:
  std::shared_ptr<detail::WatchState<T>> state_;
  std::uint64_t seen_ = 0;
};

template <class T>
WatchReceiver<T> WatchSender<T>::subscribe() const {
  return WatchReceiver<T>(state_);
}

// The owner's cancel signal: any change of the value, or the sender going away,
// means the connection is to stop.
using CancelSender = WatchSender<bool>;
using CancelReceiver = WatchReceiver<bool>;

inline std::pair<CancelSender, CancelReceiver> make_cancel_signal() {
  CancelSender sender(false);
  auto receiver = sender.subscribe();
  return {std::move(sender), std::move(receiver)};
}

// Carries one value from any thread to one waiting coroutine. Closing it without a
// value tells the waiter that none will come.
template <class T>
class OneShot : public WaitSource {
 public:
  // False when the slot was already used or closed; the value is then dropped.
  bool send(T value) {
    std::lock_guard lock(mutex_);
    if (done_) return false;
    value_ = std::move(value);
    done_ = true;
    wakers_.wake_all();
    return true;
  }
  void close() {
    std::lock_guard lock(mutex_);
    if (done_) return;
    done_ = true;
    wakers_.wake_all();
  }
  // The value once sent; nullopt while waiting or when closed without one.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }
  bool ready() override {
    std::lock_guard lock(mutex_);
    return done_;
  }
  void attach(const std::shared_ptr<Waker>& w) override {
    std::lock_guard lock(mutex_);
    wakers_.add(w);
  }
  void detach(const std::shared_ptr<Waker>& w) override {
    std::lock_guard lock(mutex_);
    wakers_.remove(w);
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
  std::optional<T> value_;
  detail::WakerList wakers_;
};

}  // namespace korvane::base
