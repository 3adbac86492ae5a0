// The reading loop under a clock of the test's own: a reply is filed only in the round
// that sent it, waits die with a restart or their owner, and a terminal that cannot run
// commands is told at once.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QWidget>
#include <deque>
#include <memory>

#include "tool_panel/read_loop.h"

namespace korvane::tool_panel {
namespace {

using namespace std::chrono_literals;

struct Clock {
  std::deque<std::function<void()>> waits;
  terminal::RunLater later() {
    return [this](std::chrono::milliseconds, std::function<void()> task) { waits.push_back(std::move(task)); };
  }
  // Runs what stands now (not what those tasks queue).
  void tick() {
    auto now = std::move(waits);
    waits.clear();
    for (auto& task : now) task();
  }
};

struct Replies {
  std::vector<terminal::ExecReplyOutcome> seen;
  std::function<void(terminal::ExecReplyOutcome)> sink() {
    return [this](terminal::ExecReplyOutcome outcome) { seen.push_back(std::move(outcome)); };
  }
};

struct ReadLoopTest : testing::Test {
  Clock clock;
  QObject owner;
  ReadLoop loop{&owner, clock.later()};
  Replies replies;
};

TEST_F(ReadLoopTest, AReplyIsFiledOnceItArrives) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  loop.read_reply(std::move(rx), replies.sink());
  clock.tick();
  EXPECT_TRUE(replies.seen.empty());
  ASSERT_TRUE(tx.send(terminal::ExecOutput{"up 3 days\n", false}));
  clock.tick();
  ASSERT_EQ(replies.seen.size(), 1u);
  EXPECT_EQ(std::get<terminal::ExecOutput>(replies.seen[0]).bytes, "up 3 days\n");
  EXPECT_TRUE(clock.waits.empty());
}

TEST_F(ReadLoopTest, ATerminalThatCannotRunCommandsIsToldAtOnce) {
  std::vector<terminal::ExecOutcome> seen;
  loop.read_output(std::nullopt, [&](terminal::ExecOutcome outcome) { seen.push_back(outcome); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<terminal::exec_outcome::NoAnswer>(seen[0]));
}

TEST_F(ReadLoopTest, ARestartDropsTheReplyAndTheWaitOfTheRoundBefore) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  loop.read_reply(std::move(rx), replies.sink());
  int retried = 0;
  loop.after(2s, [&] { ++retried; });
  loop.restart();
  ASSERT_TRUE(tx.send(terminal::ExecOutput{"stale\n", false}));
  clock.tick();
  clock.tick();
  EXPECT_TRUE(replies.seen.empty());
  EXPECT_EQ(retried, 0);
  // The new round's wait runs.
  loop.after(2s, [&] { ++retried; });
  clock.tick();
  EXPECT_EQ(retried, 1);
}

TEST(ReadLoop, WaitsStandingWhenTheOwnerGoesDoNothing) {
  Clock clock;
  Replies replies;
  int ran = 0;
  {
    auto owner = std::make_unique<QObject>();
    auto loop = std::make_unique<ReadLoop>(owner.get(), clock.later());
    auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
    loop->read_reply(std::move(rx), replies.sink());
    loop->after(1s, [&] { ++ran; });
    ASSERT_TRUE(tx.send(terminal::ExecOutput{"late\n", false}));
    // The owner goes first, as a panel's members go after its QObject part is marked.
    owner.reset();
  }
  clock.tick();
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(replies.seen.empty());
}

TEST(ReadLoop, TheQtTimerRunsTheWaitsWithoutAClockOfItsOwn) {
  QObject owner;
  ReadLoop loop(&owner);
  bool ran = false;
  loop.after(0ms, [&] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }));
}

}  // namespace
}  // namespace korvane::tool_panel
