/*
 * Checks that tasks posted from a worker arrive in order on the Qt thread, and that the shared
 * executor works on a thread of its own. The test's thread plays the UI thread, so nothing posted
 * runs until pump_until() processes events.
 */
#include "ui/dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/thread_name.h"
#include "base/executor.h"

namespace korvane::ui {
namespace {

// Gives up after 5000 ms, so a lost task fails the next check instead of hanging the run.
void pump_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(Dispatcher, WorkerResultsArriveOnUiThreadInOrder) {
  std::vector<int> order;
  std::atomic<bool> wrong_thread = false;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      post_to_ui([&, i] {
        if (!on_ui_thread()) wrong_thread = true;
        order.push_back(i);
      });
  });
  worker.join();
  pump_until([&] { return order.size() == 100; });
  // Fatal on a mismatch, because the loop below indexes up to order[99].
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(wrong_thread);
}

TEST(Dispatcher, TheSharedExecutorRunsOffTheUiThreadOnNamedThreads) {
  std::string name;
  bool done = false;
  {
    base::Executor::shared().post([&] {
      auto n = base::testing::current_thread_name();
      bool ui = on_ui_thread();
      post_to_ui([&, n, ui] {
        name = ui ? "ui" : n;
        done = true;
      });
    });
  }
  pump_until([&] { return done; });
  // Linux keeps at most 15 characters of a thread name, hence the cut.
  EXPECT_EQ(name, "korvane-backgro");
}

}  // namespace
}  // namespace korvane::ui
