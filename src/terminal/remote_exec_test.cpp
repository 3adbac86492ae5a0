/*
 * Checks how a command's reply reaches its caller, when a command may be sent, and how script
 * output is read. ManualLoop stands for the caller's event loop and runs tasks only when told, so
 * a test can look between the posting of a wake-up and its delivery. The request test uses an
 * engine with a scripted transport, and the text readers need neither.
 */
#include "terminal/remote_exec.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/testing/test_transport.h"
#include "terminal/testing/session_threads.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using testing::ScriptedFactory;

// The caller's loop: what is posted to it waits until the test runs it.
struct ManualLoop {
  std::deque<std::function<void()>> posted;
  PostTask post() {
    // The returned function points at this loop, which must outlive whatever may still post to it.
    return [this](std::function<void()> task) { posted.push_back(std::move(task)); };
  }
  void run() {
    // The queue is moved out first, so a task that posts another one doesn't change the deque
    // being walked; the new task waits for the next run.
    auto now = std::move(posted);
    posted.clear();
    for (auto& task : now) task();
  }
};

TEST(RemoteExec, AReplyComesByOnePostedWakeUpAndNothingLooksBefore) {
  ManualLoop loop;
  std::optional<ExecOutcome> got;
  {
    // A reply already there: at once, nothing posted.
    auto [tx, rx] = make_reply<ExecReply>();
    // The answer is sent before anyone reads, so `done` runs inside read_exec_reply itself. Each
    // of the two invalid bytes becomes a U+FFFD of its own.
    tx.send(ExecOutput{"\xff\xfe ok", false});
    read_exec_reply(std::move(rx), loop.post(), [&](ExecReplyOutcome r) { got = decode_exec_reply(std::move(r)); });
    EXPECT_TRUE(loop.posted.empty());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, ExecOutcome(exec_outcome::Output{"\uFFFD\uFFFD ok"}));
  }
  struct Case {
    const char* name;
    std::function<void(ReplySender<ExecReply>&)> answer;
    ExecOutcome outcome;
  };
  const Case cases[] = {
      {"error", [](ReplySender<ExecReply>& tx) { tx.send(std::unexpected(std::string("refused"))); },
       exec_outcome::Error{"refused"}},
      {"dropped unanswered", [](ReplySender<ExecReply>& tx) { tx.reset(); }, exec_outcome::NoAnswer{}},
      {"from the transport's thread",
       [](ReplySender<ExecReply>& tx) { std::thread([&tx] {
                                          // The thread is joined before the answer returns, so its
                                          // push into the unlocked deque is finished when the test
                                          // looks at it.
                                          tx.send(ExecOutput{"up", false});
                                        }).join(); },
       exec_outcome::Output{"up"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    got.reset();
    auto [tx, rx] = make_reply<ExecReply>();
    read_exec_reply(std::move(rx), loop.post(), [&](ExecReplyOutcome r) { got = decode_exec_reply(std::move(r)); });
    // While the command runs nothing is posted: no timer, no look.
    EXPECT_TRUE(loop.posted.empty());
    c.answer(tx);
    tx.reset();  // the end after a reply brings no second wake-up
    ASSERT_EQ(loop.posted.size(), 1u);
    // Sending only posts: `done` must not run on the sender's side, but when the caller's loop
    // runs the task.
    EXPECT_FALSE(got);
    loop.run();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.outcome);
  }
}

TEST(RemoteExec, ADroppedWaitDropsItsReplyUnread) {
  ManualLoop loop;
  bool called = false;
  auto [tx, rx] = make_reply<ExecReply>();
  {
    auto wait = wait_exec_reply(std::move(rx), loop.post(), [&](ExecReplyOutcome) { called = true; });
    EXPECT_FALSE(wait.settled());
  }
  // The receiver went with the wait: the transport's reply is refused, nobody is told.
  EXPECT_FALSE(tx.send(ExecOutput{"late", false}));
  loop.run();
  EXPECT_FALSE(called);
  EXPECT_TRUE(loop.posted.empty());

  // A wake-up posted before the wait went finds nothing to do.
  auto [tx2, rx2] = make_reply<ExecReply>();
  // Held by pointer so that the wait can be destroyed at a chosen moment, after its wake-up is
  // posted and before the loop runs it.
  auto wait = std::make_unique<ReplyWait>(
      wait_exec_reply(std::move(rx2), loop.post(), [&](ExecReplyOutcome) { called = true; }));
  tx2.send(ExecOutput{"late", false});
  ASSERT_EQ(loop.posted.size(), 1u);
  wait.reset();
  loop.run();
  EXPECT_FALSE(called);
}

TEST(RemoteExec, TheRawReplyKeepsItsBytesAndWhetherTheTransportCutThem) {
  ManualLoop loop;
  std::optional<ExecReplyOutcome> got;
  auto [tx, rx] = make_reply<ExecReply>();
  tx.send(ExecOutput{"\xff@@more", true});
  read_exec_reply(std::move(rx), loop.post(), [&](ExecReplyOutcome o) { got = std::move(o); });
  ASSERT_TRUE(got);
  const auto* raw = std::get_if<ExecOutput>(&*got);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->bytes, "\xff@@more");
  EXPECT_TRUE(raw->cut);
  // Decoding replaces the invalid byte and drops the cut flag, so a caller that needs either must
  // take the raw reply.
  EXPECT_EQ(decode_exec_reply(std::move(*got)), ExecOutcome(exec_outcome::Output{"\uFFFD@@more"}));
}

TEST(RemoteExec, NoRequestBeforeTheTerminalRunsOrAfterItEnded) {
  auto factory = std::make_shared<ScriptedFactory>();
  TerminalEngine engine(factory);
  // The transport has been started but has not reported Connected, which keeps the engine in
  // Starting.
  ASSERT_TRUE(pump_until(engine, [&] { return factory->runs() > 0; }));
  EXPECT_FALSE(request_remote_exec(engine, "uname"));  // still Starting
  factory->feed(0).send(event::Connected{});
  ASSERT_TRUE(pump_until(engine, [&] { return engine.lifecycle().state == LifecycleState::Running; }));
  auto rx = request_remote_exec(engine, "uname");
  ASSERT_TRUE(rx);
  EXPECT_TRUE(pump_until(engine, [&] { return !factory->commands().empty(); }));
  engine.disconnect("gone");
  // Nothing is pumped after the disconnect, so the refusal must hold as soon as that call returns.
  EXPECT_FALSE(request_remote_exec(engine, "uname"));
  engine.begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(engine, 5s));
}

TEST(RemoteExec, MarkerValues) {
  // Four lines must not win: a longer key that begins with "host", an empty value, a marker in the
  // middle of a line, and a second match after the first.
  const std::string out =
      "@@hostname x\n"
      "@@host    \r\n"
      "noise @@host y\n"
      "@@host   web-1  \r\n"
      "@@host second\n";
  EXPECT_EQ(marker_value(out, "host"), "web-1");
  // The last line has no line end and is still read.
  EXPECT_EQ(marker_value("@@shell bash\r\n@@file ~/.bashrc", "file"), "~/.bashrc");
  EXPECT_EQ(marker_value(out, "shell"), std::nullopt);
  EXPECT_EQ(marker_value("", "host"), std::nullopt);
}

TEST(RemoteExec, InstallerAnswers) {
  // The no-answer text is translated, so the language is fixed before it is compared.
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
