#include "net/timed_step.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <thread>

#include "net/prompt.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::net {
namespace {

using namespace std::chrono_literals;

// A step that waits for a pipe to become readable under the running limits,
// optionally after a question that keeps the user busy for `question` first.
struct Harness {
  asio::io_context io;
  base::CancelSender cancel{false};
  std::shared_ptr<Prompter> prompter = new_client_handler({}, cancel.subscribe());
  int fds[2];

  Harness() { EXPECT_EQ(::pipe(fds), 0); }
  ~Harness() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // The step's limits are what is tested, so its wake and its question take a set time.
  void write_after(std::chrono::milliseconds delay) {
    std::thread([fd = fds[1], delay] {
      std::this_thread::sleep_for(delay);
      (void)!::write(fd, "x", 1);
    }).detach();
  }

  Result<int> run(Duration limit, std::chrono::milliseconds question = 0ms, int fail_with_code = 0) {
    ConnectionTask task(io.get_executor(), prompter);
    std::optional<Result<int>> out;
    auto step = [&]() -> asio::awaitable<Result<int>> {
      if (question > 0ms) {
        auto answer = std::make_shared<base::OneShot<int>>();
        std::thread([answer, question] {
          std::this_thread::sleep_for(question);
          answer->send(1);
        }).detach();
        task.set_waiting(true);
        co_await task.wait_source(*answer);
        task.set_waiting(false);
      }
      asio::posix::stream_descriptor sd(io, ::dup(fds[0]));
      auto wake = co_await task.wait_fd(sd, false);
      if (wake == ConnectionTask::Wake::Cancelled) co_return std::unexpected(cancelled_error());
      if (wake == ConnectionTask::Wake::TimedOut) co_return std::unexpected(task.timed_out());
      if (fail_with_code) co_return std::unexpected(Error(IoError{fail_with_code, "own failure"}));
      co_return 7;
    };
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { out = co_await task.run_time_limited(limit, step()); }, asio::detached);
    io.run();
    return std::move(*out);
  }
};

TEST(TimedStep, TheStepWinsOrTheLimitRunsOut) {
  {
    Harness h;
    h.write_after(20ms);
    auto r = h.run(2s);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 7);
  }
  {
    Harness h;
    auto started = std::chrono::steady_clock::now();
    auto r = h.run(100ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "the connection timed out");
    EXPECT_TRUE(is_timeout(r.error()));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
  }
  {
    Harness h;
    h.write_after(0ms);
    auto r = h.run(2s, 0ms, 5);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "own failure");
  }
}

// A time-out names what was running when the time ran out, also when an outer limit
// ran out during an inner step or a named part of one; a wait for a blocking job counts.
TEST(TimedStep, ATimeOutNamesWhatWasRunning) {
  asio::io_context io;
  base::CancelSender cancel{false};
  auto prompter = new_client_handler({}, cancel.subscribe());
  ConnectionTask task(io.get_executor(), prompter);
  base::OneShot<int> never;
  auto part = [&]() -> asio::awaitable<Result<int>> {
    auto wake = co_await task.wait_source_timed(never, "the inner part");
    if (wake == ConnectionTask::Wake::TimedOut) co_return std::unexpected(task.timed_out());
    co_return 1;
  };
  auto inner = [&]() -> asio::awaitable<Result<int>> {
    co_return co_await task.run_time_limited(10s, part(), std::string("the inner step"));
  };
  std::optional<Result<int>> out;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> { out = co_await task.run_time_limited(100ms, inner(), std::string("outer")); },
      asio::detached);
  io.run();
  ASSERT_FALSE(*out);
  EXPECT_EQ(out->error().full_text(), "the inner part timed out: Connection timeout");
}

TEST(TimedStep, TheLimitStopsCountingWhileAQuestionIsOpen) {
  Harness h;
  h.write_after(400ms);
  // 300 ms of question plus 100 ms of counting fit into a limit of 250 ms.
  auto r = h.run(250ms, 300ms);
  EXPECT_TRUE(r) << r.error().full_text();
  EXPECT_FALSE(h.prompter->waiting_for_user.get());
}

TEST(TimedStep, ACancelEndsTheWaitAtOnceAlsoWhenSentBefore) {
  {
    Harness h;
    std::thread([&h, waiting = ::gettid()] {
      testsupport::wait_until([waiting] { return testsupport::thread_sleeps(waiting); });
      h.cancel.set(true);
    }).detach();
    auto r = h.run(10s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "connection cancelled");
  }
  {
    Harness h;
    h.cancel.set(true);
    auto r = h.run(10s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "connection cancelled");
  }
}

}  // namespace
}  // namespace korvane::net
