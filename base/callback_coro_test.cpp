#include "base/callback_coro.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvane::base {
namespace {

// A callback interface as the flows use one: it keeps the callback until the test answers.
struct Pending {
  std::optional<Resume<std::string>> resume;
  void start(Resume<std::string> r) { resume.emplace(std::move(r)); }
};

// Counts its live copies: a frame that is destroyed takes its locals with it.
struct Tracked {
  explicit Tracked(int& count) : live(&count) { ++*live; }
  Tracked(const Tracked& other) : live(other.live) { ++*live; }
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { --*live; }
  int* live;
};

Detached two_steps(Pending& pending, int& live, std::vector<std::string>& seen) {
  Tracked local(live);
  seen.push_back(co_await resumed_by<std::string>([&](Resume<std::string> r) { pending.start(std::move(r)); }));
  seen.push_back(co_await resumed_by<std::string>([&](Resume<std::string> r) { pending.start(std::move(r)); }));
  seen.emplace_back("end");
}

TEST(CallbackCoro, EachResumeGoesOnWithItsValueAndTheFrameGoesAtTheEnd) {
  Pending pending;
  int live = 0;
  std::vector<std::string> seen;
  two_steps(pending, live, seen);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(live, 1);
  (*std::exchange(pending.resume, std::nullopt))("first");
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
  (*std::exchange(pending.resume, std::nullopt))("second");
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "end"}));
  EXPECT_EQ(live, 0);
}

TEST(CallbackCoro, AResumeDroppedUncalledDestroysTheFrame) {
  Pending pending;
  int live = 0;
  std::vector<std::string> seen;
  two_steps(pending, live, seen);
  (*std::exchange(pending.resume, std::nullopt))("first");
  ASSERT_EQ(live, 1);
  pending.resume.reset();  // the callback will never come
  EXPECT_EQ(live, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
}

// A callback that comes before the start returns, as a synchronous interface calls it.
Detached at_once(int& live, std::vector<std::string>& seen) {
  Tracked local(live);
  for (int i = 0; i < 3; ++i)
    seen.push_back(co_await resumed_by<std::string>([i](Resume<std::string> r) { r(std::to_string(i)); }));
}

TEST(CallbackCoro, AResumeCalledInsideTheStartGoesOnAtOnce) {
  int live = 0;
  std::vector<std::string> seen;
  at_once(live, seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(live, 0);
}

// A move-only value resumed from another thread, as a worker's answer comes.
Detached from_thread(std::optional<std::thread>& worker, std::unique_ptr<int>& got) {
  got = co_await resumed_by<std::unique_ptr<int>>([&](Resume<std::unique_ptr<int>> r) {
    worker.emplace([r = std::move(r)]() mutable { r(std::make_unique<int>(7)); });
  });
}

TEST(CallbackCoro, AResumeFromAnotherThreadHandsOverAMoveOnlyValue) {
  std::optional<std::thread> worker;
  std::unique_ptr<int> got;
  from_thread(worker, got);
  worker->join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 7);
}

}  // namespace
}  // namespace korvane::base
