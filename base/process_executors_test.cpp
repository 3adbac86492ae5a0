#include "base/executor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::base {
namespace {

// A program of its own: stopping the process's executors ends them for every later test.
// The owner stops the last made first, so a job of a later executor still posts to the
// shared one; then every one drops what is posted, and no worker is left.
TEST(ProcessExecutors, StopTheLastMadeFirstAndThenDropPosts) {
  ProcessExecutors owner;
  Executor& shared = Executor::shared();
  Executor& later = Executor::for_process("test-later", 1);
  std::promise<void> started;
  std::latch go(1);
  std::atomic<bool> relayed{false};
  later.post([&] {
    started.set_value();
    go.wait();
    shared.post([&] { relayed = true; });
  });
  started.get_future().get();
  shared.post([] {});  // a shared worker stands too

  std::atomic<pid_t> stopper_id{0};
  std::thread stopper([&] {
    stopper_id = ::gettid();
    owner.shutdown();
  });
  // The owner is parked in its shutdown while the later executor's job still waits.
  ASSERT_TRUE(testsupport::wait_until([&] { return stopper_id != 0 && testsupport::thread_sleeps(stopper_id); }));
  go.count_down();
  stopper.join();
  EXPECT_TRUE(relayed) << "the shared executor stopped before the later one";
  EXPECT_EQ(testsupport::thread_named("korvane-background"), 0);
  EXPECT_EQ(testsupport::thread_named("korvane-test-later"), 0);

  auto held = std::make_shared<int>(0);
  shared.post([held] {});
  later.post([held] {});
  EXPECT_EQ(held.use_count(), 1) << "a post after the stop is dropped";
}

// A retired executor's owner does not wait for its job; the job and what was queued behind
// it still run, and the owner of the process's executors joins what is left.
TEST(ProcessExecutors, ARetiredExecutorRunsWhatIsQueuedWithoutHoldingItsOwner) {
  auto executor = std::make_shared<Executor>("test-retired", 1);
  std::promise<void> started;
  std::latch go(1);
  std::atomic<int> ran{0};
  executor->post([&] {
    started.set_value();
    go.wait();
    ++ran;
  });
  started.get_future().get();
  executor->post([&] { ++ran; });
  Executor& kept = *executor;
  Executor::retire(std::move(executor));
  auto held = std::make_shared<int>(0);
  kept.post([held] {});
  EXPECT_EQ(held.use_count(), 1) << "a retired executor drops what is posted";
  EXPECT_EQ(ran.load(), 0);
  go.count_down();
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::thread_named("korvane-test-retired") == 0; }));
  EXPECT_EQ(ran.load(), 2);
  ProcessExecutors().shutdown();
}

// A retired executor's job that outlasts the process's end (a request stalled on a slow peer)
// does not hold that end: the owner waits a while, then leaves it running, and the job still
// ends in its own time.
TEST(ProcessExecutors, TheEndDoesNotWaitForAStalledRetiredJob) {
  auto executor = std::make_shared<Executor>("test-stalled", 1);
  std::promise<void> started;
  std::latch go(1);
  std::atomic<bool> ended{false};
  executor->post([&] {
    started.set_value();
    go.wait();
    ended = true;
  });
  started.get_future().get();
  Executor::retire(std::move(executor));
  ProcessExecutors().shutdown();
  EXPECT_FALSE(ended) << "the end returned while the job still waited";
  go.count_down();
  ASSERT_TRUE(testsupport::wait_until([&] { return ended.load(); }));
}

// A job of the process's own executors stuck for good (a file call on a dead mount) does not
// hold the end either: the owner waits a while, drops the job queued behind it unstarted,
// and leaves the stuck one running to end in its own time.
TEST(ProcessExecutors, TheEndDoesNotWaitForAStalledJobOfItsOwnExecutors) {
  Executor& executor = Executor::for_process("test-stuck", 1);
  std::promise<void> started;
  std::latch go(1);
  std::atomic<bool> ended{false};
  std::atomic<bool> queued_ran{false};
  executor.post([&] {
    started.set_value();
    go.wait();
    ended = true;
  });
  started.get_future().get();
  executor.post([&] { queued_ran = true; });
  ProcessExecutors().shutdown();
  EXPECT_FALSE(ended) << "the end returned while the job still waited";
  auto held = std::make_shared<int>(0);
  executor.post([held] {});
  EXPECT_EQ(held.use_count(), 1) << "a post after the end is dropped";
  go.count_down();
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::thread_named("korvane-test-stuck") == 0; }));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(queued_ran) << "a job that had not started when the end came ran after it";
}

}  // namespace
}  // namespace korvane::base
