#pragma once

// Coroutines over callback interfaces, for a loop outside Asio (the UI's): a flow that
// waits on "do this, then call me back" reads top to bottom.
//
//   base::Detached flow() {
//     auto step = base::resumed_by<int>([](base::Resume<int> resume) {
//       start_something([resume = std::move(resume)](int value) mutable { resume(value); });
//     });
//     int n = co_await step;
//     ...
//   }
//
// - `Detached` starts at once and runs on its own: nothing awaits it, its frame goes at its
//   end. An exception that leaves it ends the program.
// - `resumed_by<T>(start)` suspends, hands `start` a `Resume<T>` and, once it is called
//   (on any thread, once), goes on there with its value.
// - A `Resume` dropped without being called destroys the suspended frame (with its
//   locals), so a callback that never comes leaks nothing; nothing after the await runs.

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace korvane::base {

struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

// The right to resume one suspended coroutine with a value, once.
template <class T>
class Resume {
 public:
  Resume(std::coroutine_handle<> frame, std::optional<T>& slot) : frame_(frame), slot_(&slot) {}
  Resume(Resume&& other) noexcept
      : frame_(std::exchange(other.frame_, nullptr)), slot_(std::exchange(other.slot_, nullptr)) {}
  Resume& operator=(Resume&& other) noexcept {
    if (this != &other) {
      drop();
      frame_ = std::exchange(other.frame_, nullptr);
      slot_ = std::exchange(other.slot_, nullptr);
    }
    return *this;
  }
  Resume(const Resume&) = delete;
  Resume& operator=(const Resume&) = delete;
  ~Resume() { drop(); }

  void operator()(T value) {
    if (!frame_) return;
    slot_->emplace(std::move(value));
    // Let go of the frame before resuming it: the coroutine may end, and its frame be
    // destroyed, before resume returns.
    std::exchange(frame_, nullptr).resume();
  }

 private:
  void drop() {
    if (frame_) std::exchange(frame_, nullptr).destroy();
  }
  std::coroutine_handle<> frame_;
  std::optional<T>* slot_;  // in the suspended frame
};

template <class T, class Start>
class ResumedBy {
 public:
  explicit ResumedBy(Start start) : start_(std::move(start)) {}
  bool await_ready() const noexcept { return false; }
  // `start` may resume (and end) the coroutine, or drop its frame, before it returns: it
  // is moved out of the frame first, and nothing of the frame is touched after it.
  void await_suspend(std::coroutine_handle<> frame) {
    Start start = std::move(start_);
    start(Resume<T>(frame, value_));
  }
  T await_resume() { return std::move(*value_); }

 private:
  Start start_;
  std::optional<T> value_;
};

template <class T, class Start>
ResumedBy<T, Start> resumed_by(Start start) {
  return ResumedBy<T, Start>(std::move(start));
}

}  // namespace korvane::base
