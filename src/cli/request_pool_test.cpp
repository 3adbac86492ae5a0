#include "cli/request_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/testing/thread_name.h"
#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::cli {
namespace {

using namespace std::chrono_literals;

// Jobs that hold their thread until the test lets them go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::size_t running = 0;
  std::size_t most = 0;
  std::size_t done = 0;
  std::vector<int> started;
  std::set<std::string> threads;

  std::move_only_function<void()> job(int number) {
    return [this, number] {
      std::unique_lock lock(mutex);
      started.push_back(number);
      threads.insert(base::testing::current_thread_full_name());
      most = std::max(most, ++running);
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
      --running;
      ++done;
      changed.notify_all();
    };
  }
  bool wait(std::function<bool()> condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, condition);
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(RequestPool, RunsAtMostItsThreadsAtOnceTheRestInArrivalOrder) {
  struct Case {
    std::size_t threads;
    int jobs;
  };
  for (const Case c : {Case{1, 5}, Case{4, 12}}) {
    Gate gate;
    RequestPool pool(c.threads);
    for (int i = 0; i < c.jobs; ++i) pool.post(gate.job(i));
    ASSERT_TRUE(gate.wait([&] { return gate.running == c.threads; }));
    gate.release();
    ASSERT_TRUE(gate.wait([&] { return gate.done == static_cast<std::size_t>(c.jobs); }));
    EXPECT_EQ(gate.most, c.threads);
    EXPECT_EQ(gate.threads, std::set<std::string>{"korvane-cli-request"});
    // One thread takes the waiting jobs in the order they came.
    if (c.threads == 1) {
      EXPECT_TRUE(std::is_sorted(gate.started.begin(), gate.started.end()));
    }
  }
}

TEST(RequestPool, AJobNotStartedWhenThePoolGoesIsDroppedUnrun) {
  Gate gate;
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> watch = dropped;
  bool ran = false;
  {
    RequestPool pool(1);
    pool.post(gate.job(0));
    pool.post([held = std::move(dropped), &ran] { ran = true; });
    ASSERT_TRUE(gate.wait([&] { return gate.running == 1u; }));
  }
  EXPECT_TRUE(watch.expired());  // its connection would close here
  gate.release();
  ASSERT_TRUE(gate.wait([&] { return gate.done == 1u; }));
  EXPECT_FALSE(ran);
}

// The pool's end does not wait for a job under way; once the job is done, its thread is
// joined and no thread of the pool is left.
TEST(RequestPool, ItsEndLeavesARunningJobToEndAndThenJoinsItsThread) {
  Gate gate;
  {
    RequestPool pool(2);
    pool.post(gate.job(0));
    ASSERT_TRUE(gate.wait([&] { return gate.running == 1u; }));
  }  // never ends if the pool waits for its job
  gate.release();
  ASSERT_TRUE(gate.wait([&] { return gate.done == 1u; }));
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::thread_named("korvane-cli-request") == 0; }));
}

// A job's stop is let go with the job (a client's socket it holds closes then); when the pool
// goes, the stop of the job running is called, and that of a job not yet started is not.
TEST(RequestPool, ItsEndCallsTheStopOfTheJobsRunningOnly) {
  Gate gate;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  bool waiting_stopped = false;
  {
    RequestPool pool(1);
    pool.post([] {}, [token = std::move(token)] {});
    ASSERT_TRUE(testsupport::wait_until([&] { return held.expired(); }));
    pool.post(gate.job(0), [&gate] { gate.release(); });
    pool.post([] {}, [&waiting_stopped] { waiting_stopped = true; });
    ASSERT_TRUE(gate.wait([&] { return gate.running == 1u; }));
  }
  EXPECT_TRUE(gate.wait([&] { return gate.done == 1u; }));
  EXPECT_FALSE(waiting_stopped);
  EXPECT_TRUE(testsupport::wait_until([] { return testsupport::thread_named("korvane-cli-request") == 0; }));
}

}  // namespace
}  // namespace korvane::cli
