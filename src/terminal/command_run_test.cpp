#include "terminal/command_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/testing/command_run_watch.h"
#include "terminal/testing/running_engine_fixture.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/wait.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using testing::ScriptedFactory;

std::string mark(std::string_view kind, std::string_view marker, std::string_view payload,
                 std::string_view end = "\x07") {
  return "\x1b]6973;" + std::string(kind) + ";" + std::string(marker) + ";" + std::string(payload) + std::string(end);
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

// What the requester would have seen, in order.
struct Seen {
  std::vector<std::string> kinds;
  std::string output;
  std::optional<run_event::Begin> begin;
  std::optional<std::int32_t> exit;
  std::optional<RunError> failed;
};

class CommandRunTest : public testing::RunningEngineTest {
 protected:
  // A run that has typed its probe and waits for the answer.
  void probed(std::string command = "echo hi") {
    auto made = new_terminal_run(std::move(command));
    run = made.run;
    events = std::move(made.events);
    ASSERT_TRUE(begin_command_run(*engine, run));
    type_run_probe(*run);
    ASSERT_EQ(run->state(), RunState::Probed);
  }
  void executing() {
    probed();
    feed_command_run(*run, mark("P", testing::marker(*run), "/bin/bash"));
    feed_command_run(*run, mark("B", testing::marker(*run), hex("me\nbox\n/home/me\nbash")));
    ASSERT_EQ(run->state(), RunState::Executing);
  }
  Seen seen() {
    Seen s;
    while (auto e = events.try_recv()) {
      std::visit(
          [&](auto& v) {
            using E = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<E, run_event::Started>) s.kinds.push_back("started");
            if constexpr (std::is_same_v<E, run_event::CommandSent>) s.kinds.push_back("sent");
            if constexpr (std::is_same_v<E, run_event::Begin>) s.kinds.push_back("begin"), s.begin = v;
            if constexpr (std::is_same_v<E, run_event::Output>) s.output += v.bytes;
            if constexpr (std::is_same_v<E, run_event::Exit>) s.kinds.push_back("exit"), s.exit = v.status;
            if constexpr (std::is_same_v<E, run_event::Failed>) s.kinds.push_back("failed"), s.failed = v.error;
          },
          *e);
    }
    return s;
  }
  std::size_t typed(std::string_view what) {
    std::string in = factory->input();
    std::size_t n = 0;
    for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
  }

  std::shared_ptr<CommandRun> run;
  base::Receiver<RunEvent> events;
};

TEST_F(CommandRunTest, BeginInterruptsAndRefusesWhatItMustNot) {
  probed();
  EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == 1 && typed(" sh -c 'printf") == 1; }));
  auto other = new_terminal_run("true");
  EXPECT_EQ(begin_command_run(*engine, other.run).error(), RunError(run_error::Blocked{RunBlock::AnotherRun}));
  EXPECT_EQ(other.run->state(), RunState::Idle);

  abandon_command_run(*run);
  EXPECT_TRUE(begin_command_run(*engine, other.run)) << "a finished run in the slot is replaced";
  abandon_command_run(*other.run);

  factory->feed(0).send(event::Output{"\x1b[?1049h"});
  ASSERT_TRUE(pump_until(*engine, [&] { return !engine->shows_main_screen(); }));
  auto third = new_terminal_run("true");
  EXPECT_EQ(begin_command_run(*engine, third.run).error(), RunError(run_error::Blocked{RunBlock::FullScreen}));

  engine->disconnect("gone");
  EXPECT_EQ(begin_command_run(*engine, third.run).error(), RunError(run_error::NotConnected{}));
}

TEST_F(CommandRunTest, TheProbeAnswerPicksTheShellAndTheLimit) {
  struct Case {
    const char* path;
    std::size_t command_bytes_over_limit;  // 0: fits; 1: exactly at the limit
    std::optional<RunError> error;
    std::uint64_t limit;
    std::uint8_t kind;  // the typed line's: bash's has its history guard in front
  } cases[] = {
      {"/usr/bin/bash (deleted)\n", 0, std::nullopt, 4000, 0},
      {"/usr/bin/bash", 1, run_error::TooLong{4000}, 4000, 0},
      {"/bin/dash", 1, run_error::TooLong{4000}, 4000, 1},
      {"/usr/bin/busybox", 0, std::nullopt, 1000, 2},
      {"/usr/bin/busybox", 1, run_error::TooLong{1000}, 1000, 2},
      {"/usr/bin/zsh", 0, run_error::UnsupportedShell{"zsh"}, 4000, 0},
      {"", 0, run_error::UnsupportedShell{""}, 4000, 0},
  };
  for (const auto& c : cases) {
    const std::size_t base = typed_command_line(c.kind, "XXXXXXXXXXXX", "").size();
    // One byte below the limit, or exactly at it.
    std::string command(c.limit - 1 - base + c.command_bytes_over_limit, 'a');
    probed(command);
    feed_command_run(*run, mark("P", testing::marker(*run), c.path));
    Seen s = seen();
    if (c.error) {
      EXPECT_EQ(s.failed, c.error) << c.path;
      EXPECT_EQ(run->state(), RunState::Finished);
      EXPECT_FALSE(pump_until(
          *engine, [&] { return typed(" " + testing::marker(*run) + " 'aaa") > 0; }, 50ms));
    } else {
      EXPECT_EQ(s.kinds, (std::vector<std::string>{"started", "sent"})) << c.path;
      std::string line = typed_command_line(c.kind, testing::marker(*run), command);
      EXPECT_EQ(line.size(), c.limit - 1);
      EXPECT_TRUE(pump_until(*engine, [&] { return typed(line + "\r") == 1; })) << c.path;
      abandon_command_run(*run);
    }
  }
}

TEST_F(CommandRunTest, AMarkSplitAnywhereIsReadOnce) {
  // Kept to a size that a run per split point stays quick.
  for (std::size_t cut = 0; cut <= 60; ++cut) {
    probed();
    feed_command_run(*run, mark("P", testing::marker(*run), "/bin/bash"));
    const std::string stream = "echo\r\n" + mark("B", testing::marker(*run), hex("me\nbox\n/home/a\nb\nbash")) +
                               "a\r\nb\r" + mark("E", "otherMarker1", "9") + "c" +
                               mark("E", testing::marker(*run), " 3 ", "\x1b\\") + "after";
    ASSERT_LT(cut, stream.size());
    const std::size_t at = cut < 30 ? cut : stream.size() - (61 - cut);
    feed_command_run(*run, stream.substr(0, at));
    feed_command_run(*run, stream.substr(at));
    Seen s = seen();
    EXPECT_EQ(s.kinds, (std::vector<std::string>{"started", "sent", "begin", "exit"})) << at;
    EXPECT_EQ(s.output, "a\nb\rc") << at;
    EXPECT_EQ(s.exit, 3) << at;
    ASSERT_TRUE(s.begin);
    EXPECT_EQ(*s.begin, (run_event::Begin{"me", "box", "/home/a\nb", "bash", "bash"}));
    EXPECT_EQ(run->state(), RunState::Completed);
  }
}

TEST_F(CommandRunTest, ThePartOfAnIntroducerAtTheEndWaitsForTheNextChunk) {
  executing();
  feed_command_run(*run, "x\x1b]69");
  EXPECT_EQ(seen().output, "x");
  feed_command_run(*run, "y\r");
  EXPECT_EQ(seen().output, "\x1b]69y");
  feed_command_run(*run, "\n");
  EXPECT_EQ(seen().output, "\n");

  feed_command_run(*run, "\x1b]6973;" + std::string(16384, 'z'));
  EXPECT_EQ(seen().output, "") << "16384 bytes may still be a mark";
  feed_command_run(*run, "z");
  EXPECT_EQ(seen().output, "\x1b]6973;" + std::string(16385, 'z'));
}

TEST_F(CommandRunTest, ExitStatuses) {
  for (auto [payload, status] : {std::pair{"130", 130}, {"", 255}, {"x1", 255}, {"-2", -2}, {"99999999999", 255}}) {
    executing();
    feed_command_run(*run, mark("E", testing::marker(*run), payload));
    EXPECT_EQ(seen().exit, status) << payload;
  }
}

TEST_F(CommandRunTest, AbandoningTypesCtrlCOnlyOnceTheCommandWasTyped) {
  probed();
  abandon_command_run(*run);
  EXPECT_EQ(run->state(), RunState::Finished);
  EXPECT_FALSE(feed_command_run(*run, mark("P", testing::marker(*run), "/bin/bash")));
  EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == 1; }));
  executing();
  abandon_command_run(*run);
  EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == 3; }));
  EXPECT_FALSE(pump_until(
      *engine, [&] { return typed("\x03") > 3; }, 50ms));
}

TEST_F(CommandRunTest, AProbeAnswerAfterTheTimeLimitTypesNothing) {
  probed();
  RunTimings t{0ms, 100ms, 1s, 20ms};
  auto result = wait_command_run(run, events, t, [](const RunProgress&) { return std::expected<void, std::string>{}; });
  EXPECT_EQ(result.error(), RunError(run_error::Blocked{RunBlock::NoAnswer}));
  EXPECT_FALSE(feed_command_run(*run, mark("P", testing::marker(*run), "/bin/bash")));
  EXPECT_EQ(typed(testing::marker(*run) + " '"), 0u);
}

// However long the shell keeps quiet, the probe goes out once and the command line once:
// a line typed a second time could run the command twice.
TEST_F(CommandRunTest, NothingIsTypedTwiceWhileTheShellKeepsQuiet) {
  struct Case {
    const char* name;
    bool answer_probe;
    RunBlock stage;
    std::size_t interrupts;  // the first one, and one when a typed line never began
  };
  for (const Case& c : {Case{"probe unanswered", false, RunBlock::NoAnswer, 1},
                        Case{"command never begun", true, RunBlock::NotStarted, 2}}) {
    SCOPED_TRACE(c.name);
    const std::size_t interrupts_before = typed("\x03"), probes_before = typed(" sh -c 'printf");
    probed();
    std::expected<std::int32_t, RunError> result = 0;
    std::thread requester([&] {
      result = wait_command_run(run, events, RunTimings{0ms, 400ms, 400ms, 10ms},
                                [](const RunProgress&) { return std::expected<void, std::string>{}; });
    });
    if (c.answer_probe) feed_command_run(*run, mark("P", testing::marker(*run), "/bin/bash"));
    requester.join();
    EXPECT_EQ(result.error(), RunError(run_error::Blocked{c.stage}));
    // A late answer or begin changes nothing and types nothing.
    EXPECT_FALSE(feed_command_run(*run, mark("P", testing::marker(*run), "/bin/bash")));
    EXPECT_FALSE(feed_command_run(*run, mark("B", testing::marker(*run), hex("me\nbox\n/home/me\nbash"))));
    const std::size_t interrupts = interrupts_before + c.interrupts;
    EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == interrupts; }));
    EXPECT_FALSE(pump_until(
        *engine, [&] { return typed("\x03") > interrupts; }, 100ms));
    EXPECT_EQ(typed(" sh -c 'printf"), probes_before + 1);
    EXPECT_EQ(typed(testing::marker(*run) + " '"), c.answer_probe ? 1u : 0u);
  }
}

TEST_F(CommandRunTest, TheWaitReportsProgressAndStopsWhenTheCallerGivesUp) {
  executing();
  std::atomic<int> ticks = 0;
  std::thread shell([&] {
    // The output comes while the caller waits.
    EXPECT_TRUE(testsupport::wait_until([&] { return ticks.load() > 0; }, 5s));
    feed_command_run(*run, "part\r\n");
  });
  std::string got;
  RunTimings t{0ms, 1s, 1s, 10ms};
  auto result = wait_command_run(run, events, t, [&](const RunProgress& p) -> std::expected<void, std::string> {
    if (auto* o = std::get_if<run_event::Output>(&p)) got += o->bytes;
    if (std::holds_alternative<run_progress::Tick>(p) && ++ticks > 5 && !got.empty()) return std::unexpected("stop");
    return {};
  });
  shell.join();
  EXPECT_EQ(result.error(), RunError(run_error::Disconnected{}));
  EXPECT_EQ(got, "part\n");
  EXPECT_EQ(run->state(), RunState::Finished);
  EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == 2; }));
}

TEST_F(CommandRunTest, TheEndOfTheSessionTellsTheWaitingRun) {
  probed();
  factory->feed(0).send(event::Exited{0, std::nullopt});
  ASSERT_TRUE(pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Exited; }));
  ASSERT_TRUE(pump_until(*engine, [&] { return run->state() == RunState::Finished; }));
  EXPECT_EQ(seen().failed, RunError(run_error::NotConnected{}));
}

TEST_F(CommandRunTest, NoTransferIsDetectedWhileARunIsActive) {
  bool chooser = false;
  engine->on_ui_event = [&](const TerminalUiEvent& e) {
    chooser |= std::holds_alternative<engine_event::ZmodemChoose>(e);
  };
  executing();
  factory->feed(0).send(
      event::Output{"rz\r**\x18"
                    "B0100000023be50\r\x8a\x11"});
  ASSERT_TRUE(
      pump_until(*engine, [&] { return testing::all_text(*engine).find("B0100000023be50") != std::string::npos; }));
  EXPECT_FALSE(chooser);
  EXPECT_FALSE(engine->zmodem_busy());
  abandon_command_run(*run);
  factory->feed(0).send(
      event::Output{"**\x18"
                    "B0100000023be50\r\x8a\x11"});
  EXPECT_TRUE(pump_until(*engine, [&] { return chooser; })) << "detection is back once the run is over";
}

// A program the user just started printed its last line a moment ago: the run's first
// Ctrl-C waits for a quiet terminal, and the probe still follows it.
TEST_F(CommandRunTest, TheFirstCtrlCWaitsForAQuietTerminal) {
  // The quiet counts from the output, which the engine stamps no earlier than this.
  const auto printed = std::chrono::steady_clock::now();
  factory->feed(0).send(event::Output{"started\r\n"});
  ASSERT_TRUE(pump_until(*engine, [&] { return testing::all_text(*engine).find("started") != std::string::npos; }));
  auto made = new_terminal_run("true");
  run = made.run;
  ASSERT_TRUE(begin_command_run(*engine, run));
  EXPECT_FALSE(pump_until(
      *engine, [&] { return typed("\x03") > 0; }, 50ms))
      << "held back while output is fresh";
  type_held_interrupt(*run);
  EXPECT_GE(std::chrono::steady_clock::now() - printed, kRunInterruptQuiet);
  EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == 1; }));
  type_run_probe(*run);
  EXPECT_TRUE(pump_until(*engine, [&] { return typed(" sh -c 'printf") == 1; }));
  EXPECT_EQ(typed("\x03"), 1u) << "once";
  abandon_command_run(*run);

  // After a quiet while the Ctrl-C goes out at once (the quiet is time that must pass).
  std::this_thread::sleep_for(kRunInterruptQuiet);
  auto next = new_terminal_run("true");
  ASSERT_TRUE(begin_command_run(*engine, next.run));
  EXPECT_TRUE(pump_until(*engine, [&] { return typed("\x03") == 2; }));
}

TEST(CommandRunMarker, TwelveLettersAndDigits) {
  for (int i = 0; i < 50; ++i) {
    std::string m = random_marker();
    ASSERT_EQ(m.size(), 12u);
    for (char c : m) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << m;
  }
  EXPECT_NE(random_marker(), random_marker());
}

// A forked process carries on from its parent's memory: markers drawn from a generator kept
// there would come out the same in both.
TEST(CommandRunMarker, AForkedProcessDrawsItsOwn) {
  (void)random_marker();
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A marker fits the string's own room: the child allocates nothing.
    const std::string marker = random_marker();
    const bool written = ::write(pipe_fds[1], marker.data(), marker.size()) == ssize_t(marker.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  const std::string mine = random_marker();
  char theirs[12];
  std::size_t got = 0;
  while (got < sizeof theirs) {
    const ssize_t n = ::read(pipe_fds[0], theirs + got, sizeof theirs - got);
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, sizeof theirs);
  EXPECT_NE(mine, std::string(theirs, sizeof theirs));
}

}  // namespace
}  // namespace korvane::terminal
