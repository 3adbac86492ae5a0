#include "sync_service/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <optional>

#include "testsupport/thread_state.h"
#include "testsupport/wait.h"

namespace korvane::sync_service {
namespace {

// The binding's threads go with it without holding the UI thread: letting them go returns
// while a round's job still waits on its store, that job and the one queued behind it still
// run, the threads then end, and a runtime kept past it (a service a job still held) drops
// what it is given.
TEST(SyncThreads, GoingWaitsForNoJobRunsWhatIsQueuedAndDropsLaterJobs) {
  std::optional<SyncThreads> threads(std::in_place);
  const SyncRuntime runtime = threads->ui_runtime();
  std::promise<void> started;
  std::latch go(1);
  std::atomic<int> ran{0};
  runtime.run_in_background([&] {
    started.set_value();
    go.wait();
    ++ran;
  });
  started.get_future().get();
  EXPECT_NE(testsupport::thread_named("korvane-sync"), 0);
  runtime.run_in_background([&] { ++ran; });
  threads.reset();  // with the first job still waiting: it returns all the same
  EXPECT_EQ(ran.load(), 0);

  auto held = std::make_shared<int>(0);
  runtime.run_in_background([&ran, held] { ++ran; });
  EXPECT_EQ(held.use_count(), 1);

  go.count_down();
  ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::thread_named("korvane-sync") == 0; }));
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace korvane::sync_service
