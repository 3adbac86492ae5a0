// Command runs and commands beside the shell, in real shells: local ones in a pty and the
// login shell of a loopback sshd.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "base/atomic_file.h"
#include "terminal/command_run.h"
#include "ssh_terminal/testing/peer_terminal.h"
#include "terminal/remote_exec.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::PeerTerminal;
using testing::poll_exec_output;
using testing::pump_until;

struct RunOutcome {
  std::expected<std::int32_t, RunError> result = std::unexpected(run_error::NotConnected{});
  std::string output;
  std::optional<run_event::Begin> begin;
};

// Starts the run on this ("UI") thread and waits for it on a requester thread while the
// engine is pumped.
RunOutcome run_in(TerminalEngine& engine, std::string command, RunTimings timings = {}) {
  RunOutcome out;
  auto [run, events] = new_terminal_run(std::move(command));
  if (auto ok = begin_command_run(engine, run); !ok) {
    out.result = std::unexpected(ok.error());
    return out;
  }
  std::atomic<bool> done = false;
  std::thread requester([&, run = run, events = std::move(events)]() mutable {
    out.result = wait_command_run(run, events, timings, [&](const RunProgress& p) -> std::expected<void, std::string> {
      if (auto* o = std::get_if<run_event::Output>(&p)) out.output += o->bytes;
      if (auto* b = std::get_if<run_event::Begin>(&p)) out.begin = *b;
      return {};
    });
    done = true;
  });
  pump_until(
      engine, [&] { return done.load(); }, 60s);
  requester.join();
  return out;
}

std::string user_name() {
  return getpwuid(geteuid())->pw_name;
}

std::string host_name() {
  char buf[256] = {};
  gethostname(buf, sizeof buf - 1);
  return buf;
}

// Output, standard error, a quote and a non-ASCII letter on the way through the
// wrapper; the status comes back.
constexpr const char* kCommand = "printf 'one\\ntwo'; echo \" it's é\" >&2; exit 3";
constexpr const char* kOutput = "one\ntwo it's é\n";

struct ShellCase {
  const char* name;
  const char* shell;
  const char* kind;
};

class RealShellRuns : public ::testing::TestWithParam<ShellCase> {};

TEST_P(RealShellRuns, TheCommandRunsInTheShellAndItsOutputAndStatusComeBack) {
  testsupport::TempDir dir("korvane-run");
  PeerTerminal term(GetParam().shell, dir.path().string());
  ASSERT_TRUE(term.ready()) << testing::all_text(*term.engine);
  term.type("echo slee''ping; sleep 30");  // the run interrupts what is in the foreground
  ASSERT_TRUE(term.shows("sleeping"));
  auto out = run_in(*term.engine, kCommand);
  ASSERT_TRUE(out.result) << out.result.error().index() << testing::all_text(*term.engine);
  EXPECT_EQ(*out.result, 3);
  EXPECT_EQ(out.output, kOutput);
  ASSERT_TRUE(out.begin);
  EXPECT_EQ(*out.begin, (run_event::Begin{user_name(), host_name(), dir.path().string(), GetParam().kind, "bash"}));
  // The shell is usable afterwards, and a second run may follow.
  auto again = run_in(*term.engine, "pwd");
  ASSERT_TRUE(again.result);
  EXPECT_EQ(again.output, dir.path().string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Shells, RealShellRuns,
                         ::testing::Values(ShellCase{"bash", "bash --norc --noprofile", "bash"},
                                           ShellCase{"dash", "dash", "dash"},
                                           ShellCase{"busybox", "busybox sh", "busybox"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The run's Ctrl-C lands at once after the user started a program: now and then before the
// program holds the terminal, when the shell, not the program, takes it and the program
// then reads the probe. Every probe must still be answered.
TEST(CommandRuns, ARunRightAfterAProgramStartedIsAnswered) {
  testsupport::TempDir dir("korvane-run");
  PeerTerminal term("bash --norc --noprofile", dir.path().string());
  ASSERT_TRUE(term.ready());
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::string started = "started-" + std::to_string(i);
    term.type("echo start''ed-" + std::to_string(i) + "; sleep 30");
    ASSERT_TRUE(term.shows(started));
    auto out = run_in(*term.engine, "echo answered");
    // The first Ctrl-C waits for the terminal to be quiet, by when the program holds it.
    ASSERT_TRUE(out.result) << out.result.error().index() << testing::all_text(*term.engine);
    EXPECT_EQ(out.output, "answered\n");
  }
}

// The lines a run types stay out of the shell's history even where the account records
// lines with a leading blank: bash takes both (probe and command line) out again and keeps
// the user's own; zsh is refused at the probe, so only that one line ever reaches it, and
// the command never does.
TEST(CommandRuns, TheTypedLinesStayOutOfTheHistory) {
  struct Case {
    const char* shell;
    // Typed once ready: history kept from here on (not what the home's file held), lines
    // with a leading blank too.
    const char* history_on;
    const char* write;  // the in-memory history to the file
    bool ran;
    std::size_t probes_kept;
  };
  for (const Case& c :
       {Case{"bash --norc --noprofile", "history -c; HISTFILE=$PWD/hist; HISTCONTROL=; HISTIGNORE=; set -o history",
             "history -w", true, 0},
        Case{"zsh -f", "HISTFILE=$PWD/hist; HISTSIZE=100; SAVEHIST=100; unsetopt hist_ignore_space", "fc -W", false,
             1}}) {
    SCOPED_TRACE(c.shell);
    testsupport::TempDir dir("korvane-run");
    PeerTerminal term(c.shell, dir.path().string());
    ASSERT_TRUE(term.ready()) << testing::all_text(*term.engine);
    term.type(c.history_on);
    term.type("echo mi''ne-1");
    ASSERT_TRUE(term.shows("mine-1"));
    auto out = run_in(*term.engine, "echo from-the-run");
    EXPECT_EQ(out.result.has_value(), c.ran) << testing::all_text(*term.engine);
    if (c.ran) {
      EXPECT_EQ(out.output, "from-the-run\n");
    }
    term.type("echo mi''ne-2");
    ASSERT_TRUE(term.shows("mine-2"));
    term.type(std::string(c.write) + "; echo writ''ten");
    ASSERT_TRUE(term.shows("written"));
    const std::string history = base::read_file(dir.path() / "hist").value_or("");
    EXPECT_NE(history.find("echo mi''ne-1"), std::string::npos) << history;
    EXPECT_NE(history.find("echo mi''ne-2"), std::string::npos) << history;
    EXPECT_EQ(testing::count_of(history, "6973;B"), 0u) << "no command line: " << history;
    EXPECT_EQ(testing::count_of(history, "6973;P"), c.probes_kept) << history;
  }
}

TEST(CommandRuns, AProgramThatIgnoresCtrlCLeavesTheProbeUnanswered) {
  testsupport::TempDir dir("korvane-run");
  PeerTerminal term("bash --norc --noprofile", dir.path().string());
  ASSERT_TRUE(term.ready());
  // The probe line goes to cat, which ignores the interrupt, and nothing answers it.
  term.type("trap '' INT; echo ca''tting; exec cat >/dev/null");
  ASSERT_TRUE(term.shows("catting"));
  // The shell has become cat, which reads the terminal now.
  ASSERT_TRUE(testsupport::wait_until([] {
    const auto children = ssh::testing::children_of(::getpid());
    return std::any_of(children.begin(), children.end(),
                       [](pid_t child) { return testsupport::process_name(child) == "cat"; });
  }));
  auto out = run_in(*term.engine, "true", RunTimings{std::chrono::milliseconds(300), 2s, 3s, 200ms});
  ASSERT_FALSE(out.result);
  EXPECT_EQ(out.result.error(), RunError(run_error::Blocked{RunBlock::NoAnswer}));
}

TEST(CommandRuns, GivingUpInterruptsTheCommand) {
  testsupport::TempDir dir("korvane-run");
  PeerTerminal term("bash --norc --noprofile", dir.path().string());
  ASSERT_TRUE(term.ready());
  auto [run, events] = new_terminal_run("echo started; sleep 60; echo never");
  ASSERT_TRUE(begin_command_run(*term.engine, run));
  std::atomic<bool> done = false;
  std::expected<std::int32_t, RunError> result = 0;
  std::thread requester([&, run = run, events = std::move(events)]() mutable {
    std::string seen;
    result = wait_command_run(run, events, {}, [&](const RunProgress& p) -> std::expected<void, std::string> {
      if (auto* o = std::get_if<run_event::Output>(&p)) seen += o->bytes;
      if (seen.find("started") != std::string::npos) return std::unexpected("user stopped it");
      return {};
    });
    done = true;
  });
  ASSERT_TRUE(pump_until(
      *term.engine, [&] { return done.load(); }, 30s));
  requester.join();
  EXPECT_EQ(result.error(), RunError(run_error::Disconnected{}));
  // Ctrl-C ended the sleep: the prompt answers again at once.
  term.type("echo back-$((1+1))");
  EXPECT_TRUE(term.shows("back-2", 1, 10s)) << testing::all_text(*term.engine);
  EXPECT_EQ(testing::count_of(testing::all_text(*term.engine), "|never"), 0u) << "the rest of the command did not run";
}

TEST(CommandRuns, ThroughTheSshTerminalBothWays) {
  PeerTerminal term(PeerTerminal::Ssh{});
  ASSERT_TRUE(term.ready()) << testing::all_text(*term.engine) << term.server_log();

  // Beside the shell, on the same connection.
  auto rx = request_remote_exec(*term.engine, "printf '@@host %s\\n' \"$(uname -n)\"; printf '\\377'");
  ASSERT_TRUE(rx);
  std::optional<ExecOutcome> exec;
  ASSERT_TRUE(pump_until(
      *term.engine, [&] { return (exec = poll_exec_output(*rx)).has_value(); }, 20s));
  auto* text = std::get_if<exec_outcome::Output>(&*exec);
  ASSERT_TRUE(text);
  EXPECT_EQ(marker_value(text->text, "host"), host_name());
  EXPECT_TRUE(text->text.ends_with("\uFFFD"));

  // Typed into the shell itself.
  auto out = run_in(*term.engine, kCommand);
  ASSERT_TRUE(out.result) << testing::all_text(*term.engine);
  EXPECT_EQ(*out.result, 3);
  EXPECT_EQ(out.output, kOutput);
  ASSERT_TRUE(out.begin);
  EXPECT_EQ(out.begin->user, user_name());
  EXPECT_EQ(out.begin->shell, "bash");
}

TEST(ShellReports, AShellThatReportsItsFolderIsFollowed) {
  testsupport::TempDir dir("korvane-run");
  std::filesystem::create_directory(dir.path() / "my dir");
  PeerTerminal term("bash --norc --noprofile", dir.path().string());
  std::vector<ShellLocation> seen;
  term.on_event = [&](const TerminalUiEvent& e) {
    if (auto* d = std::get_if<engine_event::DirectoryChanged>(&e)) seen.push_back(d->location);
  };
  ASSERT_TRUE(term.ready());
  // What a shell-integration snippet sets up: the folder as a file URL before each prompt.
  term.type(
      R"(PROMPT_COMMAND='printf "\033]7;file://localhost%s\007" "${PWD// /%20}"; printf "\033]9;at %s\007" "$PWD"')");
  term.type("cd 'my dir'");
  const std::string target = (dir.path() / "my dir").string();
  ASSERT_TRUE(pump_until(
      *term.engine, [&] { return !seen.empty() && seen.back().path == target; }, 10s));
  EXPECT_EQ(seen.back().host, std::nullopt);
  EXPECT_EQ(term.engine->shell_location(), seen.back());
}

TEST(CommandRuns, ALocalShellDropsCommandsBesideIt) {
  testsupport::TempDir dir("korvane-run");
  PeerTerminal term("dash", dir.path().string());
  ASSERT_TRUE(term.running());
  auto rx = request_remote_exec(*term.engine, "uname");
  ASSERT_TRUE(rx);
  std::optional<ExecOutcome> exec;
  ASSERT_TRUE(pump_until(
      *term.engine, [&] { return (exec = poll_exec_output(*rx)).has_value(); }, 10s));
  EXPECT_EQ(*exec, ExecOutcome(exec_outcome::NoAnswer{}));
}

}  // namespace
}  // namespace korvane::terminal
