#include "base/executor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/thread_name.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::base {
namespace {

using namespace std::chrono_literals;

// Voluntary and forced switches of one thread of this process.
long context_switches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  long sum = 0;
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos) sum += std::stol(line.substr(line.find(':') + 1));
  return sum;
}

TEST(Executor, JobsOfOneLaneRunInOrderOneAtATime) {
  Executor executor("test-lanes", 4);
  auto lane = executor.make_lane();
  std::vector<int> order;  // written by the lane's jobs only
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 200; ++i) {
    lane.post([&, i] {
      if (inside.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      inside.fetch_sub(1);
    });
    executor.post([] {});  // free jobs beside it take the other workers
  }
  lane.wait();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
}

// Each job waits for the other lane's job to start: they only end when they run side by side.
TEST(Executor, DifferentLanesRunInParallel) {
  Executor executor("test-parallel", 2);
  std::latch both(2);
  auto a = executor.make_lane();
  auto b = executor.make_lane();
  std::atomic<int> ended{0};
  auto job = [&] {
    both.arrive_and_wait();
    ++ended;
  };
  a.post(job);
  b.post(job);
  ASSERT_TRUE(executor.wait_idle(30s));
  EXPECT_EQ(ended.load(), 2);
}

TEST(Executor, ShutdownRunsWhatIsQueuedAndWhatItQueues) {
  std::atomic<int> ran{0};
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  {
    Executor executor("test-shutdown", 1);
    auto lane = executor.make_lane();
    executor.post([opened] { opened.wait(); });
    for (int i = 0; i < 50; ++i) lane.post([&] { ++ran; });
    executor.post([&] { executor.post([&] { ++ran; }); });
    gate.set_value();
  }
  EXPECT_EQ(ran.load(), 51);
}

TEST(Executor, WorkersAreNamedAndAnIdleExecutorWakesNoThread) {
  Executor executor("test-idle", 1);
  std::promise<std::pair<pid_t, std::string>> seen;
  executor.post([&] { seen.set_value({::gettid(), testing::current_thread_full_name()}); });
  auto [tid, name] = seen.get_future().get();
  EXPECT_EQ(name, "korvane-test-idle");
  ASSERT_TRUE(executor.wait_idle(30s));
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::thread_sleeps(tid); }));  // back in its wait
  const long before = context_switches(tid);
  // Idleness is the absence of wakes: a while must pass for one to show.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(context_switches(tid), before);
}

// What is queued at the shutdown still runs; the workers are gone when it returns; a job
// posted after it, free or on a lane, is destroyed unrun on the poster's thread.
TEST(Executor, ShutdownRunsWhatIsQueuedJoinsAndThenDropsPosts) {
  Executor executor("test-stop", 1);
  auto lane = executor.make_lane();
  std::promise<void> first;
  std::latch go(1);
  std::atomic<int> ran{0};
  executor.post([&] {
    first.set_value();
    go.wait();
    ++ran;
  });
  first.get_future().get();  // the worker holds it: what follows is queued
  for (int i = 0; i < 3; ++i) lane.post([&] { ++ran; });
  std::thread stopper([&] { executor.shutdown(); });
  go.count_down();
  stopper.join();
  EXPECT_EQ(ran.load(), 4);
  EXPECT_EQ(testsupport::thread_named("korvane-test-stop"), 0);

  auto held = std::make_shared<int>(0);
  executor.post([&ran, held] { ++ran; });
  lane.post([&ran, held] { ++ran; });
  EXPECT_EQ(held.use_count(), 1);
  lane.wait();  // nothing on it will run: it does not wait
  EXPECT_TRUE(executor.wait_idle(30s));
  EXPECT_EQ(ran.load(), 4);
}

}  // namespace
}  // namespace korvane::base
