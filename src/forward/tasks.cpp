#include "forward/tasks.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>

namespace korvane::forward {

struct TaskSet::State final : base::WaitSource {
  struct Entry {
    asio::cancellation_signal signal;
  };
  std::list<std::shared_ptr<Entry>> running;
  std::deque<TaskOutcome> finished;
  std::size_t ended = 0;  // results not kept: a cancelled or failed task
  base::detail::WakerList wakers;

  bool ready() override { return !finished.empty(); }
  void attach(const std::shared_ptr<base::Waker>& w) override { wakers.add(w); }
  void detach(const std::shared_ptr<base::Waker>& w) override { wakers.remove(w); }
};

TaskSet::TaskSet(asio::any_io_executor executor) : executor_(std::move(executor)), state_(std::make_shared<State>()) {}

TaskSet::~TaskSet() {
  cancel_all();
}

void TaskSet::spawn(asio::awaitable<TaskOutcome> body) {
  auto entry = std::make_shared<State::Entry>();
  state_->running.push_back(entry);
  auto slot = entry->signal.slot();
  asio::co_spawn(executor_, std::move(body),
                 asio::bind_cancellation_slot(
                     slot, [state = state_, entry](std::exception_ptr failure, TaskOutcome outcome) mutable {
                       state->running.remove(entry);
                       if (failure) outcome.reset();
                       state->finished.push_back(std::move(outcome));
                       state->wakers.wake_all();
                     }));
}

std::size_t TaskSet::running() const {
  return state_->running.size();
}

std::optional<TaskOutcome> TaskSet::take_finished() {
  if (state_->finished.empty()) return std::nullopt;
  TaskOutcome out = std::move(state_->finished.front());
  state_->finished.pop_front();
  return out;
}

base::WaitSource& TaskSet::finished() {
  return *state_;
}

void TaskSet::cancel_all() {
  // Walk a copy, because a task that ends at once removes itself from the list.
  auto running = state_->running;
  for (auto& entry : running) entry->signal.emit(asio::cancellation_type::terminal);
}

asio::awaitable<void> TaskSet::cancel_and_join() {
  cancel_all();
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  state_->wakers.add(waker);
  while (!state_->running.empty()) {
    waker->reset();
    co_await waker->wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  }
  state_->wakers.remove(waker);
  state_->finished.clear();
}

asio::awaitable<void> wait_any(const std::vector<base::WaitSource*>& sources,
                               std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto waker = std::make_shared<base::Waker>(co_await asio::this_coro::executor);
  for (auto* source : sources) source->attach(waker);
  bool ready = false;
  for (auto* source : sources) ready = ready || source->ready();
  if (!ready) co_await waker->wait(deadline);
  for (auto* source : sources) source->detach(waker);
}

asio::awaitable<bool> sleep_for(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  std::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

}  // namespace korvane::forward
