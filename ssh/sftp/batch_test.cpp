// The batch scheduler: how many items it runs at once follows the limit while the
// batch runs, not only at its next start.

#include <gtest/gtest.h>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <thread>

#include "ssh/sftp/batch.h"
#include "ssh/sftp/testing/peers.h"

namespace korvane::ssh::sftp {
namespace {

using namespace std::chrono_literals;

bool run_until(asio::io_context& io, const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) testing::run_for(io, 10ms);
  return done();
}

// Items that run until the test lets them end.
struct HeldItems {
  explicit HeldItems(asio::io_context& context) : io(context) {}
  asio::awaitable<StepResult> step(std::size_t) {
    auto gate = std::make_shared<asio::steady_timer>(io, asio::steady_timer::time_point::max());
    gates.push_back(gate);
    ++running;
    std::error_code ignored;
    co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    --running;
    co_return std::vector<std::size_t>{};
  }
  void end_all() {
    for (auto& g : gates) g->cancel();
  }
  asio::io_context& io;
  std::vector<std::shared_ptr<asio::steady_timer>> gates;
  int running = 0;
};

struct LimitGuard {
  ~LimitGuard() { set_parallel_transfer_limit(3); }
};

TEST(BatchScheduler, AChangedLimitReachesARunningBatchAtOnce) {
  LimitGuard restore;
  set_parallel_transfer_limit(1);
  asio::io_context io;
  auto plan = std::make_shared<UploadPlan>();
  plan->pending = {0, 1, 2, 3, 4, 5};
  HeldItems items(io);
  std::optional<Result<void>> out;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        out = co_await run_batch_files(
            plan, [&](std::size_t i) { return items.step(i); }, [](std::size_t, std::size_t) { return false; },
            [](ProgressSnapshot) {});
      },
      asio::detached);
  ASSERT_TRUE(run_until(io, [&] { return items.running == 1; }));

  // Raised from another thread, as the settings do, while no item has ended.
  std::thread([] { set_parallel_transfer_limit(4); }).join();
  ASSERT_TRUE(run_until(io, [&] { return items.running == 4; }));
  EXPECT_EQ(plan->pending.size(), 2u);

  // Lowered: the running ones go on, nothing new starts until fewer run than allowed.
  set_parallel_transfer_limit(2);
  testing::run_for(io, 30ms);
  EXPECT_EQ(items.running, 4);
  items.end_all();
  ASSERT_TRUE(run_until(io, [&] { return items.gates.size() == 6 && items.running == 2; }));
  items.end_all();
  ASSERT_TRUE(run_until(io, [&] { return out.has_value(); }));
  ASSERT_TRUE(*out);
  EXPECT_TRUE(plan->pending.empty());
  EXPECT_EQ(items.gates.size(), 6u);
}

}  // namespace
}  // namespace korvane::ssh::sftp
