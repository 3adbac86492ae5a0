#include "net/timed_step.h"

#include <asio/this_coro.hpp>

#include "base/executor.h"
#include "net/prompt.h"

namespace korvane::net {

using Clock = std::chrono::steady_clock;

struct ConnectionTask::WaitFor {
  asio::posix::stream_descriptor* fd = nullptr;
  bool want_write = false;
  base::WaitSource* source = nullptr;
  bool limited = false;
  std::optional<Clock::time_point> until;
};

ConnectionTask::ConnectionTask(asio::any_io_executor executor, std::shared_ptr<Prompter> prompter, Timings timings,
                               std::shared_ptr<const WallClock> wall_clock)
    : executor_(std::move(executor)),
      prompter_(std::move(prompter)),
      timings_(timings),
      wall_clock_(wall_clock ? std::move(wall_clock) : std::make_shared<WallClock>()),
      cancel_(prompter_->cancel) {}

void ConnectionTask::set_waiting(bool waiting) {
  auto now = Clock::now();
  for (auto& step : steps_) {
    if (!step.limit) continue;
    auto& l = *step.limit;
    if (waiting && !waiting_) l.remaining = std::max(Duration::zero(), l.remaining - (now - l.started));
    if (!waiting && waiting_) l.started = now;
  }
  waiting_ = waiting;
  prompter_->waiting_for_user.set(waiting);
}

std::optional<Clock::time_point> ConnectionTask::deadline() const {
  if (waiting_) return std::nullopt;
  std::optional<Clock::time_point> earliest;
  for (const auto& step : steps_) {
    if (!step.limit) continue;
    auto at = step.limit->started + step.limit->remaining;
    if (!earliest || at < *earliest) earliest = at;
  }
  return earliest;
}

bool ConnectionTask::check_expired() {
  if (waiting_) return false;
  auto now = Clock::now();
  bool any = false;
  for (auto& step : steps_) {
    if (step.limit && now >= step.limit->started + step.limit->remaining) {
      step.limit->expired = true;
      any = true;
    }
  }
  // Whichever limit ran out, the user wants to know what was going on.
  if (any) timed_out_during_ = steps_.back().what;
  return any;
}

std::size_t ConnectionTask::push_step(std::string what, std::optional<Duration> limit) {
  std::optional<Limit> l;
  if (limit) l = Limit{*limit, Clock::now()};
  steps_.push_back(Step{std::move(what), l});
  return steps_.size() - 1;
}

bool ConnectionTask::pop_step(std::size_t id) {
  bool expired = steps_[id].limit && steps_[id].limit->expired;
  steps_.resize(id);
  return expired;
}

Error ConnectionTask::timed_out() const {
  if (timed_out_during_.empty()) return timeout_error();
  return Error(TimedOut{timed_out_during_}, timeout_error());
}

asio::awaitable<ConnectionTask::Wake> ConnectionTask::wait(WaitFor& what) {
  // Asio's own cancellation of the awaiting coroutine (the losing side of a race)
  // ends the wait like the owner's cancel signal.
  asio::cancellation_state coroutine = co_await asio::this_coro::cancellation_state;
  auto waker = std::make_shared<base::Waker>(executor_);
  cancel_.attach(waker);
  if (what.source) what.source->attach(waker);
  auto fd_ready = std::make_shared<bool>(false);
  if (what.fd) {
    auto on_ready = [waker, fd_ready](std::error_code ec) {
      if (!ec) *fd_ready = true;
      waker->wake();
    };
    what.fd->async_wait(asio::posix::stream_descriptor::wait_read, on_ready);
    if (what.want_write) what.fd->async_wait(asio::posix::stream_descriptor::wait_write, on_ready);
  }
  Wake outcome = Wake::Ready;
  for (;;) {
    waker->reset();
    if (cancel_.changed() || coroutine.cancelled() != asio::cancellation_type::none) {
      outcome = Wake::Cancelled;
      break;
    }
    if (*fd_ready || (what.source && what.source->ready())) break;
    if (what.until && Clock::now() >= *what.until) break;
    if (what.limited && check_expired()) {
      outcome = Wake::TimedOut;
      break;
    }
    auto at = what.limited ? deadline() : std::nullopt;
    if (what.until && (!at || *what.until < *at)) at = what.until;
    co_await waker->wait(at);
  }
  if (what.fd) {
    std::error_code ignored;
    what.fd->cancel(ignored);
  }
  if (what.source) what.source->detach(waker);
  cancel_.detach(waker);
  co_return outcome;
}

asio::awaitable<ConnectionTask::Wake> ConnectionTask::wait_fd(asio::posix::stream_descriptor& fd, bool want_write,
                                                              base::WaitSource* also) {
  WaitFor what{.fd = &fd, .want_write = want_write, .source = also, .limited = true};
  co_return co_await wait(what);
}

asio::awaitable<ConnectionTask::Wake> ConnectionTask::wait_source(base::WaitSource& source) {
  WaitFor what{.source = &source};
  co_return co_await wait(what);
}

asio::awaitable<ConnectionTask::Wake> ConnectionTask::wait_source_timed(base::WaitSource& source, std::string what) {
  std::size_t id = push_step(std::move(what), std::nullopt);
  WaitFor wait_for{.source = &source, .limited = true};
  auto wake = co_await wait(wait_for);
  pop_step(id);
  co_return wake;
}

asio::awaitable<ConnectionTask::Wake> ConnectionTask::sleep_until(std::chrono::system_clock::time_point moment) {
  auto left = moment - wall_clock_->now();
  WaitFor what{.until = Clock::now() + std::chrono::duration_cast<Duration>(std::max(left, decltype(left)::zero()))};
  co_return co_await wait(what);
}

asio::awaitable<ConnectionTask::Wake> ConnectionTask::pause(Duration duration) {
  WaitFor what{.limited = true, .until = Clock::now() + duration};
  auto wake = co_await wait(what);
  co_return wake;
}

void ConnectionTask::post_blocking(std::function<void()> job) {
  // Credential-store reads block: the shared executor keeps them off the connection
  // threads.
  base::Executor::shared().post(std::move(job));
}

}  // namespace korvane::net
