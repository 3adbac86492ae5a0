// The reading loop under a clock and a UI queue of the test's own: a reply comes by one
// posted wake-up and no timer, is filed only in the round that sent it, waits die with a
// restart or their owner, and a terminal that cannot run commands is told at once; an
// output is parsed off the UI thread and filed in its round.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <deque>
#include <future>
#include <memory>
#include <thread>

#include "tool_panel/read_loop.h"
#include "base/executor.h"
#include "tool_panel/reply_for.h"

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

// The UI loop's queue: what the transport's side posts.
struct Posts {
  std::deque<std::function<void()>> queued;
  terminal::PostTask post() {
    return [this](std::function<void()> task) { queued.push_back(std::move(task)); };
  }
  void run() {
    auto now = std::move(queued);
    queued.clear();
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
  Posts posts;
  QObject owner;
  ReadLoop loop{&owner, clock.later(), posts.post()};
  Replies replies;
};

TEST_F(ReadLoopTest, AReplyIsFiledByOneWakeUpAndNoTimer) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  loop.read_reply(std::move(rx), replies.sink());
  // While the command runs nothing waits on a timer and nothing is posted.
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_TRUE(posts.queued.empty());
  ASSERT_TRUE(tx.send(terminal::ExecOutput{"up 3 days\n", false}));
  tx.reset();
  ASSERT_EQ(posts.queued.size(), 1u);
  EXPECT_TRUE(replies.seen.empty());
  posts.run();
  ASSERT_EQ(replies.seen.size(), 1u);
  EXPECT_EQ(std::get<terminal::ExecOutput>(replies.seen[0]).bytes, "up 3 days\n");
  EXPECT_TRUE(clock.waits.empty());
  EXPECT_TRUE(posts.queued.empty());
}

TEST_F(ReadLoopTest, ATerminalThatCannotRunCommandsIsToldAtOnce) {
  loop.read_reply(std::nullopt, replies.sink());
  ASSERT_EQ(replies.seen.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<terminal::exec_outcome::NoAnswer>(replies.seen[0]));
}

TEST_F(ReadLoopTest, ARestartDropsTheReplyAndTheWaitOfTheRoundBefore) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  loop.read_reply(std::move(rx), replies.sink());
  auto [tx2, rx2] = terminal::make_reply<terminal::ExecReply>();
  loop.read_reply(std::move(rx2), replies.sink());
  ASSERT_TRUE(tx2.send(terminal::ExecOutput{"woken, not yet filed\n", false}));
  int retried = 0;
  loop.after(2s, [&] { ++retried; });
  loop.restart();
  // The stale reply finds no receiver; the wake-up already posted files nothing.
  EXPECT_FALSE(tx.send(terminal::ExecOutput{"stale\n", false}));
  posts.run();
  clock.tick();
  EXPECT_TRUE(replies.seen.empty());
  EXPECT_EQ(retried, 0);
  // The new round's wait runs.
  loop.after(2s, [&] { ++retried; });
  clock.tick();
  EXPECT_EQ(retried, 1);
}

// What a parse saw: the thread it ran on and the bytes.
using Parse = std::pair<std::thread::id, std::string>;
Parse parse_here(const terminal::ExecOutput& output) {
  return {std::this_thread::get_id(), output.bytes};
}

// Lets the parses on the executor end, then files what they posted.
void settle(Posts& posts) {
  ASSERT_TRUE(base::Executor::shared().wait_idle(std::chrono::seconds(30)));
  posts.run();
}

TEST_F(ReadLoopTest, AnOutputIsParsedOffTheUiThreadAndFiledOnIt) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  std::vector<std::pair<ParsedReply<Parse>, std::thread::id>> seen;
  loop.read_parsed(std::move(rx), parse_here,
                   [&](ParsedReply<Parse> r) { seen.emplace_back(std::move(r), std::this_thread::get_id()); });
  ASSERT_TRUE(tx.send(terminal::ExecOutput{"up 3 days\n", false}));
  posts.run();
  settle(posts);
  ASSERT_EQ(seen.size(), 1u);
  const auto& [parsed, filed_on] = seen[0];
  ASSERT_TRUE(std::holds_alternative<Parse>(parsed));
  EXPECT_EQ(std::get<Parse>(parsed).second, "up 3 days\n");
  EXPECT_NE(std::get<Parse>(parsed).first, std::this_thread::get_id());
  EXPECT_EQ(filed_on, std::this_thread::get_id());
}

TEST_F(ReadLoopTest, AFailureIsFiledAtOnceWithoutAParse) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  std::vector<ParsedReply<Parse>> seen;
  int parses = 0;
  loop.read_parsed(
      std::move(rx), [&](const terminal::ExecOutput& o) { return ++parses, parse_here(o); },
      [&](ParsedReply<Parse> r) { seen.push_back(std::move(r)); });
  ASSERT_TRUE(tx.send(std::unexpected(std::string("permission denied"))));
  posts.run();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<terminal::exec_outcome::Error>(seen[0]).text, "permission denied");
  EXPECT_EQ(parses, 0);
}

TEST_F(ReadLoopTest, ARestartDropsAParseUnderWay) {
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  int filed = 0;
  loop.read_parsed(
      std::move(rx), [gate](const terminal::ExecOutput& o) { return gate.wait(), parse_here(o); },
      [&](ParsedReply<Parse>) { ++filed; });
  ASSERT_TRUE(tx.send(terminal::ExecOutput{"stale\n", false}));
  posts.run();
  loop.restart();
  go.set_value();
  settle(posts);
  EXPECT_EQ(filed, 0);
}

TEST(ReadLoop, WaitsStandingWhenTheOwnerGoesDoNothing) {
  Clock clock;
  Posts posts;
  Replies replies;
  int ran = 0;
  {
    auto owner = std::make_unique<QObject>();
    auto loop = std::make_unique<ReadLoop>(owner.get(), clock.later(), posts.post());
    auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
    loop->read_reply(std::move(rx), replies.sink());
    loop->after(1s, [&] { ++ran; });
    ASSERT_TRUE(tx.send(terminal::ExecOutput{"late\n", false}));
    // The owner goes first, as a panel's members go after its QObject part is marked.
    owner.reset();
  }
  clock.tick();
  posts.run();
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

// The UI's own queue, from the transport's thread.
TEST(ReadLoop, AReplyFromAnotherThreadReachesTheUiLoop) {
  QObject owner;
  ReadLoop loop(&owner);
  Replies replies;
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  loop.read_reply(std::move(rx), replies.sink());
  std::thread([tx = std::move(tx)]() mutable { (void)tx.send(terminal::ExecOutput{"up\n", false}); }).join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !replies.seen.empty(); }));
  EXPECT_EQ(std::get<terminal::ExecOutput>(replies.seen.at(0)).bytes, "up\n");
}

// A details dialog's one-off read: it ends with its owner, or once answered.
TEST(ReadOutputFor, TheReplyGoesWithItsOwner) {
  std::vector<terminal::ExecOutcome> seen;
  auto sink = [&](terminal::ExecOutcome outcome) { seen.push_back(std::move(outcome)); };
  auto owner = std::make_unique<QObject>();
  auto [tx, rx] = terminal::make_reply<terminal::ExecReply>();
  read_output_for(owner.get(), std::move(rx), sink);
  ASSERT_TRUE(tx.send(terminal::ExecOutput{"bash -l\n", false}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }));
  EXPECT_EQ(std::get<terminal::exec_outcome::Output>(seen.at(0)).text, "bash -l\n");

  auto [tx2, rx2] = terminal::make_reply<terminal::ExecReply>();
  read_output_for(owner.get(), std::move(rx2), sink);
  owner.reset();
  // Gone with its owner: the reply finds nobody, and nothing is filed.
  EXPECT_FALSE(tx2.send(terminal::ExecOutput{"late\n", false}));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace korvane::tool_panel
