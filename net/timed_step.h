#pragma once

// The runtime state of one connection attempt on its worker thread: the owner's
// cancel signal, the time limits of the steps (which stop counting while the user
// is being asked something) and the waits that honour both.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/error.h"
#include "base/watch.h"

namespace korvane::net {

struct Prompter;

using Duration = std::chrono::steady_clock::duration;

// The wall clock, for one-time-code periods; tests put in a fixed time.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }
};

// The time limits of the connection steps; tests shorten them.
struct Timings {
  Duration route_step = std::chrono::seconds(15);
  Duration handshake = std::chrono::seconds(15);
  Duration proxy_command_handshake = std::chrono::seconds(120);
  Duration agent_open = std::chrono::seconds(5);
  // A silent agent must not hold the login: its list of keys comes at once, while a
  // signature may wait for the agent's user to confirm the key's use.
  Duration agent_answer = std::chrono::seconds(5);
  Duration agent_sign = std::chrono::seconds(30);
};

class ConnectionTask {
 public:
  ConnectionTask(asio::any_io_executor executor, std::shared_ptr<Prompter> prompter, Timings timings = {},
                 std::shared_ptr<const WallClock> wall_clock = nullptr);
  ConnectionTask(const ConnectionTask&) = delete;
  ConnectionTask& operator=(const ConnectionTask&) = delete;

  const asio::any_io_executor& executor() const { return executor_; }
  Prompter& prompter() const { return *prompter_; }
  const std::shared_ptr<Prompter>& prompter_ptr() const { return prompter_; }
  const Timings& timings() const { return timings_; }
  const WallClock& wall_clock() const { return *wall_clock_; }

  bool cancelled() const { return cancel_.changed(); }

  // Raises or lowers the prompter's waiting flag; the limits pause while it is up.
  void set_waiting(bool waiting);

  enum class Wake { Ready, Cancelled, TimedOut };

  // Waits until the descriptor is readable (or writable when asked), the owner
  // cancels, or a running limit runs out. Every wait also ends as cancelled when
  // Asio cancels the awaiting coroutine, so a step can lose a race. A ready
  // `also` ends the wait as Ready too.
  asio::awaitable<Wake> wait_fd(asio::posix::stream_descriptor& fd, bool want_write, base::WaitSource* also = nullptr);
  // Waits for a source without a time limit; only cancelling ends it early.
  asio::awaitable<Wake> wait_source(base::WaitSource& source);
  // Waits for a source under the running limits, as the part of the step named `what`
  // (a time-out then names it).
  asio::awaitable<Wake> wait_source_timed(base::WaitSource& source, std::string what);
  // Waits until a wall-clock moment; only cancelling ends it early.
  asio::awaitable<Wake> sleep_until(std::chrono::system_clock::time_point moment);
  // Waits for a while under the running limits.
  asio::awaitable<Wake> pause(Duration duration);

  // Runs `step`, named `what`, under a limit that pauses while the user is asked; its
  // result, or the time-out error of timed_out(). A step may fail with any library's
  // error that takes a net error in.
  template <class T, class E>
  asio::awaitable<std::expected<T, E>> run_time_limited(Duration limit, asio::awaitable<std::expected<T, E>> step,
                                                        std::string what) {
    std::size_t id = push_step(std::move(what), limit);
    std::expected<T, E> result = co_await std::move(step);
    bool expired = pop_step(id);
    if (expired && (result.has_value() || !is_timeout(result.error()))) co_return std::unexpected(E(timed_out()));
    co_return result;
  }
  // The same for a step that is "the connection" as a whole. Not a coroutine itself, so
  // that no text is made inside the caller's co_await (which g++ 12 mishandles).
  template <class T, class E>
  asio::awaitable<std::expected<T, E>> run_time_limited(Duration limit, asio::awaitable<std::expected<T, E>> step) {
    return run_time_limited(limit, std::move(step), std::string("the connection"));
  }

  // The time-out error under a link that names what was running when a
  // limit ran out: the innermost named step or part of one.
  Error timed_out() const;

  // Runs a blocking job on a worker thread and awaits it; nullopt when cancelled.
  template <class T>
  asio::awaitable<std::optional<T>> run_blocking(std::function<T()> job);

 private:
  struct Limit {
    Duration remaining;
    std::chrono::steady_clock::time_point started;
    bool expired = false;
  };
  // A named step, or a named part of one, with its own limit or under those around it.
  struct Step {
    std::string what;
    std::optional<Limit> limit;
  };
  struct WaitFor;
  asio::awaitable<Wake> wait(WaitFor& what);
  std::optional<std::chrono::steady_clock::time_point> deadline() const;
  bool check_expired();
  std::size_t push_step(std::string what, std::optional<Duration> limit);
  bool pop_step(std::size_t id);
  static void post_blocking(std::function<void()> job);

  asio::any_io_executor executor_;
  std::shared_ptr<Prompter> prompter_;
  Timings timings_;
  std::shared_ptr<const WallClock> wall_clock_;
  base::CancelReceiver cancel_;
  bool waiting_ = false;
  std::vector<Step> steps_;
  std::string timed_out_during_;
};

template <class T>
asio::awaitable<std::optional<T>> ConnectionTask::run_blocking(std::function<T()> job) {
  auto slot = std::make_shared<base::OneShot<T>>();
  post_blocking([slot, job = std::move(job)] { slot->send(job()); });
  Wake w = co_await wait_source(*slot);
  if (w != Wake::Ready) co_return std::nullopt;
  co_return slot->take();
}

}  // namespace korvane::net
