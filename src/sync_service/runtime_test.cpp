#include "sync_service/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <optional>

#include "testsupport/thread_state.h"

namespace korvane::sync_service {
namespace {

// The binding's threads go with it: a round's job queued then still runs, the threads are
// joined, and a runtime kept past it (a service a job still held) drops what it is given.
TEST(SyncThreads, GoingRunsWhatIsQueuedJoinsItsThreadsAndDropsLaterJobs) {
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
  go.count_down();
  threads.reset();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(testsupport::thread_named("korvane-sync"), 0);

  auto held = std::make_shared<int>(0);
  runtime.run_in_background([&ran, held] { ++ran; });
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
}  // namespace korvane::sync_service
