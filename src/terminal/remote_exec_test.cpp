#include "terminal/remote_exec.h"

#include <gtest/gtest.h>

#include <deque>

#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/test_transport.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using testing::ScriptedFactory;

// A loop that runs the delayed tasks when the test says so.
struct ManualLoop {
  std::deque<std::function<void()>> due;
  std::vector<std::chrono::milliseconds> delays;
  RunLater later() {
    return [this](std::chrono::milliseconds d, std::function<void()> task) {
      delays.push_back(d);
      due.push_back(std::move(task));
    };
  }
  void step() {
    auto task = std::move(due.front());
    due.pop_front();
    task();
  }
};

TEST(RemoteExec, TheReaderAnswersAtOnceWhenTheReplyWaitsAndPollsOtherwise) {
  ManualLoop loop;
  std::optional<ExecOutcome> got;
  {
    auto [tx, rx] = make_reply<ExecReply>();
    tx.send(ExecOutput{"\xff\xfe ok", false});
    read_exec_output(std::move(rx), loop.later(), [&](ExecOutcome o) { got = std::move(o); });
    EXPECT_TRUE(loop.due.empty());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, ExecOutcome(exec_outcome::Output{"\uFFFD\uFFFD ok"}));
  }
  got.reset();
  auto [tx, rx] = make_reply<ExecReply>();
  read_exec_output(std::move(rx), loop.later(), [&](ExecOutcome o) { got = std::move(o); });
  ASSERT_EQ(loop.due.size(), 1u);
  loop.step();
  EXPECT_FALSE(got);
  tx.send(std::unexpected(std::string("refused")));
  loop.step();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, ExecOutcome(exec_outcome::Error{"refused"}));
  ASSERT_EQ(loop.delays.size(), 2u);
  for (const auto delay : loop.delays) EXPECT_TRUE(is_exec_poll_delay(delay)) << delay.count();

  got.reset();
  auto [tx2, rx2] = make_reply<ExecReply>();
  read_exec_output(std::move(rx2), loop.later(), [&](ExecOutcome o) { got = std::move(o); });
  tx2.reset();  // dropped unanswered
  loop.step();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, ExecOutcome(exec_outcome::NoAnswer{}));
}

// Soon after the send the reader looks often, so a quick reply is not held back by a
// long poll; a slow command is looked at no more than 20 times a second.
TEST(RemoteExec, ThePollWaitGrowsWithTheTimeWaited) {
  const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> cases[] = {
      {0ms, 2ms}, {10ms, 2ms}, {80ms, 5ms}, {200ms, 12ms}, {800ms, 50ms}, {10s, 50ms}};
  for (const auto& [waited, delay] : cases) EXPECT_EQ(exec_poll_delay(waited), delay) << waited.count();
}

TEST(RemoteExec, TheRawReplyKeepsItsBytesAndWhetherTheTransportCutThem) {
  ManualLoop loop;
  std::optional<ExecReplyOutcome> got;
  auto [tx, rx] = make_reply<ExecReply>();
  tx.send(ExecOutput{"\xff@@more", true});
  read_exec_reply(std::move(rx), loop.later(), [&](ExecReplyOutcome o) { got = std::move(o); });
  ASSERT_TRUE(got);
  const auto* raw = std::get_if<ExecOutput>(&*got);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->bytes, "\xff@@more");
  EXPECT_TRUE(raw->cut);
  EXPECT_EQ(decode_exec_reply(std::move(*got)), ExecOutcome(exec_outcome::Output{"\uFFFD@@more"}));
}

TEST(RemoteExec, NoRequestBeforeTheTerminalRunsOrAfterItEnded) {
  auto factory = std::make_shared<ScriptedFactory>();
  TerminalEngine engine(factory);
  ASSERT_TRUE(pump_until(engine, [&] { return factory->runs() > 0; }));
  EXPECT_FALSE(request_remote_exec(engine, "uname"));  // still Starting
  factory->feed(0).send(event::Connected{});
  ASSERT_TRUE(pump_until(engine, [&] { return engine.lifecycle().state == LifecycleState::Running; }));
  auto rx = request_remote_exec(engine, "uname");
  ASSERT_TRUE(rx);
  EXPECT_TRUE(pump_until(engine, [&] { return !factory->commands().empty(); }));
  engine.disconnect("gone");
  EXPECT_FALSE(request_remote_exec(engine, "uname"));
  engine.begin_closing();
  EXPECT_TRUE(engine.wait_session_threads(5s));
}

TEST(RemoteExec, MarkerValues) {
  const std::string out =
      "@@hostname x\n"
      "@@host    \r\n"
      "noise @@host y\n"
      "@@host   web-1  \r\n"
      "@@host second\n";
  EXPECT_EQ(marker_value(out, "host"), "web-1");
  EXPECT_EQ(marker_value("@@shell bash\r\n@@file ~/.bashrc", "file"), "~/.bashrc");
  EXPECT_EQ(marker_value(out, "shell"), std::nullopt);
  EXPECT_EQ(marker_value("", "host"), std::nullopt);
}

TEST(RemoteExec, InstallerAnswers) {
  i18n::set_current_locale_value(i18n::Locale::En);
  struct Case {
    const char* output;
    std::optional<std::string> error;
  } cases[] = {
      {"cannot write\n@@installed\n", std::nullopt},
      {"  @@installed  \r\n", std::nullopt},
      {"\n   \n  permission denied  \nmore\n", "permission denied"},
      {"\n  \r\n\t\n", "The host didn’t answer"},
      {"", "The host didn’t answer"},
  };
  for (const auto& c : cases) EXPECT_EQ(install_answer_error(c.output), c.error) << c.output;
}

}  // namespace
}  // namespace korvane::terminal
