// Real shells and programs in a real pseudo-terminal, driven through the engine.
#include "terminal/local_pty.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "base/read_rest.h"
#include "i18n/lookup.h"
#include "terminal/engine.h"
#include "terminal/shell_command.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "terminal/testing/session_threads.h"
#include "base/testing/receiver_watch.h"

namespace korvane::terminal {
namespace {

using namespace std::chrono_literals;
using testing::all_text;
using testing::pump_until;

// Drives one engine over a local shell. The destructor closes it and waits for its threads, so a
// test that leaves early through a failed ASSERT still ends its run.
class LocalShell {
 public:
  explicit LocalShell(LocalShellLaunch launch) {
    // The tests compare English messages, such as "[Process exited with code 3]", so the locale is
    // set before the engine exists.
    i18n::set_current_locale_value(i18n::Locale::En);
    engine = std::make_unique<TerminalEngine>(std::make_shared<LocalShellFactory>(std::move(launch)));
    engine->on_ui_event = [this](const TerminalUiEvent& e) {
      if (auto* wd = std::get_if<engine_event::WorkingDirectory>(&e)) folders.push_back(wd->path);
    };
  }
  ~LocalShell() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s)) << "the session's threads did not end";
  }
  bool running() {
    return pump_until(*engine, [&] { return engine->lifecycle().state == LifecycleState::Running; });
  }
  // Searches the whole text, echoed input included. A typed command must therefore not contain the
  // expected text itself, or the echo alone would satisfy the check.
  bool shows(std::string_view text, std::chrono::milliseconds limit = 10s) {
    return pump_until(
        *engine, [&] { return all_text(*engine).find(text) != std::string::npos; }, limit);
  }
  // Waits for Exited only; a run that ends in Failed uses up the 10 seconds and gives false.
  bool exited() {
    return pump_until(
        *engine, [&] { return engine->lifecycle().state == LifecycleState::Exited; }, 10s);
  }
  // Ends the line with a carriage return, as the Enter key does; the pty's default input mode
  // turns it into a newline.
  void type(std::string_view line) { engine->write_input(std::string(line) + "\r"); }

  std::unique_ptr<TerminalEngine> engine;
  std::vector<std::string> folders;
};

struct ShellCase {
  const char* name;
  const char* shell;
};

class RealShells : public ::testing::TestWithParam<ShellCase> {};

TEST_P(RealShells, RunTypeResizeAndExitWithACode) {
  LocalShell sh({GetParam().shell, std::nullopt, std::nullopt});
  ASSERT_TRUE(sh.running());
  // The output differs from the typed line, so the echo alone does not pass.
  sh.type("printf 'k%sv\\n' 12");
  ASSERT_TRUE(sh.shows("k12v")) << all_text(*sh.engine);
  // The echo shows only the variable names, so the values found next come from the shell's
  // environment.
  sh.type("echo \"$TERM $COLORTERM $TERM_PROGRAM\"");
  ASSERT_TRUE(sh.shows("xterm-256color truecolor Korvane")) << all_text(*sh.engine);
  // The pty is the shell's controlling terminal (field 7 of its stat line).
  sh.type("read -r a b c d e f g rest < /proc/$$/stat; [ \"$g\" != 0 ] && echo \"c\"\"tty-ok\"");
  // The seventh field is 0 for a process without a controlling terminal. The split "c" and
  // "tty-ok" keep the expected word out of the echo.
  ASSERT_TRUE(sh.shows("ctty-ok")) << all_text(*sh.engine);
  // Columns come first here, while stty prints rows first, hence "31x101" below.
  sh.engine->resize_terminal({101, 31, 8, 16});
  sh.type("stty size | sed 's/ /x/'");
  ASSERT_TRUE(sh.shows("31x101")) << all_text(*sh.engine);
  sh.type("exit 3");
  ASSERT_TRUE(sh.exited()) << all_text(*sh.engine);
  EXPECT_EQ(sh.engine->lifecycle().exit_code, 3u);
  EXPECT_FALSE(sh.engine->lifecycle().signal);
  EXPECT_TRUE(sh.shows("[Process exited with code 3]"));
}

// The separate name is used because a test name cannot hold the spaces and dashes of a command
// line.
INSTANTIATE_TEST_SUITE_P(Shells, RealShells,
                         ::testing::Values(ShellCase{"bash", "bash --norc --noprofile"}, ShellCase{"dash", "dash"},
                                           ShellCase{"busybox", "busybox sh"}),
                         [](const ::testing::TestParamInfo<ShellCase>& p) { return std::string(p.param.name); });

TEST(LocalPty, AProgramKilledByASignalReportsItsName) {
  LocalShell sh({"sh -c 'printf ready; kill -TERM $$'", std::nullopt, std::nullopt});
  // Does not wait for Running first: the program may be gone before a pump could see that state.
  ASSERT_TRUE(sh.exited()) << all_text(*sh.engine);
  EXPECT_EQ(sh.engine->lifecycle().signal, std::optional<std::string>("TERM"));
  // Signal deaths follow the shell convention of 128 plus the number: TERM is 15, so 143.
  EXPECT_EQ(sh.engine->lifecycle().exit_code, 143u);
  EXPECT_TRUE(sh.shows("ready"));
  EXPECT_TRUE(sh.shows("[Process exited on signal TERM, exit code 143]"));
}

TEST(LocalPty, CatGetsTypedInputBack) {
  LocalShell sh({"cat", std::nullopt, std::nullopt});
  ASSERT_TRUE(sh.running());
  sh.engine->write_input("héllo wörld\r");
  // The pty echoes the line and cat writes it again.
  ASSERT_TRUE(sh.shows("héllo wörld|héllo wörld")) << all_text(*sh.engine);
}

// Keys typed while a paste larger than the pty takes at once still waits, and each typed in
// turn, reach the program in the order they were typed.
TEST(LocalPty, TypedInputKeepsItsOrderBehindALargePaste) {
  testsupport::TempDir dir;
  const auto out = dir.path() / "got";
  std::string paste;
  // Numbered lines make each part of the paste distinct, so a swapped or repeated piece shows up
  // in the comparison.
  for (int i = 0; paste.size() < 256 * 1024; ++i) paste += "line " + std::to_string(i) + "\n";
  std::string keys;
  for (int i = 0; i < 64; ++i) keys += char('a' + i % 26);
  // head stops after exactly this many bytes, so its exit tells that everything arrived; a lost
  // byte would leave it waiting and exited() would time out.
  const std::size_t total = 2 * keys.size() + paste.size();
  LocalShell sh({"/bin/sh -c 'stty raw -echo; echo ready; head -c " + std::to_string(total) + " > " +
                     shell_quote(out.string()) + "'",
                 std::nullopt, std::nullopt});
  ASSERT_TRUE(sh.running());
  // "ready" is printed after stty, so no key arrives while the pty still edits lines and echoes.
  ASSERT_TRUE(sh.shows("ready"));
  for (char k : keys) sh.engine->write_input(std::string(1, k));
  sh.engine->write_input(paste);
  for (char k : keys) sh.engine->write_input(std::string(1, k));
  ASSERT_TRUE(sh.exited()) << all_text(*sh.engine);
  std::ifstream in(out, std::ios::binary);
  const std::string got = base::read_rest(in);
  ASSERT_EQ(got.size(), total);
  // Compared as a bool, so a failure does not print two strings of more than 256 KiB.
  EXPECT_TRUE(got == keys + paste + keys) << "the input came out of order";
}

TEST(LocalPty, ShellExitIsReportedWhileABackgroundChildHoldsThePty) {
  // sleep inherits the pty and keeps it open after sh has ended, so the end of output cannot serve
  // as the sign of the exit.
  LocalShell sh({"sh -c 'sleep 30 & echo bg=$!; exit 4'", std::nullopt, std::nullopt});
  // The limit of 10 seconds is shorter than the child's 30, so passing shows that the exit report
  // did not wait for the child.
  ASSERT_TRUE(sh.exited()) << all_text(*sh.engine);
  EXPECT_EQ(sh.engine->lifecycle().exit_code, 4u);
  auto text = all_text(*sh.engine);
  auto at = text.find("bg=");
  ASSERT_NE(at, std::string::npos);
  ::kill(std::stoi(text.substr(at + 3)), SIGKILL);
}

TEST(LocalPty, ClosingNeverWaitsForABackgroundChildThatIgnoresHangUp) {
  auto started = std::chrono::steady_clock::now();
  // Declared outside the block, because the child is looked up after the terminal has closed.
  pid_t child = 0;
  {
    LocalShell sh({"bash --norc --noprofile", std::nullopt, std::nullopt});
    ASSERT_TRUE(sh.running());
    // An ignored signal stays ignored across exec, and exec keeps the process id, so $! names the
    // sleep that hang-up cannot end.
    sh.type("(trap '' HUP; exec sleep 60) & echo \"b\"\"g=$!\"");  // the typed line holds no "bg="
    ASSERT_TRUE(sh.shows("bg=")) << all_text(*sh.engine);
    auto text = all_text(*sh.engine);
    child = std::stoi(text.substr(text.rfind("bg=") + 3));
  }  // closes and waits for the threads
  // Well below the child's 60 seconds, so waiting for it to finish would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
  // Signal 0 delivers nothing and only checks that the process exists.
  EXPECT_EQ(::kill(child, 0), 0) << "the child itself is left alone";
  ::kill(child, SIGKILL);
}

TEST(LocalPty, CloseEndsAProgramThatIgnoresHangUpWithoutAnExitReport) {
  LocalShell sh({"sh -c 'trap \"\" HUP; echo armed; while :; do sleep 1; done'", std::nullopt, std::nullopt});
  // "armed" comes after the trap is set; closing earlier could let hang-up end the program and
  // miss the case.
  ASSERT_TRUE(sh.shows("armed"));
  // Closes here so the text can be checked afterwards; the destructor calls begin_closing again,
  // which must stay harmless.
  sh.engine->begin_closing();
  EXPECT_TRUE(terminal::testing::wait_session_threads(*sh.engine, 5s));
  // Read once the threads have ended, so no late report can follow the check.
  EXPECT_EQ(all_text(*sh.engine).find("Process exited"), std::string::npos);
}

TEST(LocalPty, WorkingFolderAtStartAndItsChanges) {
  testsupport::TempDir dir;
  LocalShell sh({"bash --norc --noprofile", dir.path().string(), std::nullopt});
  ASSERT_TRUE(sh.running());
  sh.type("pwd");
  ASSERT_TRUE(sh.shows(dir.path().string())) << all_text(*sh.engine);
  sh.type("cd / && echo moved");
  ASSERT_TRUE(sh.shows("moved"));
  // Looks at the latest folder only, since reports for the starting folder may come before it.
  ASSERT_TRUE(pump_until(
      *sh.engine, [&] { return !sh.folders.empty() && sh.folders.back() == "/"; }, 5s));
}

TEST(LocalPty, AMissingWorkingFolderFallsBackToHome) {
  LocalShell sh({"sh", "/no/such/folder", std::nullopt});
  ASSERT_TRUE(sh.running());
  // The prefix ties the match to the output of pwd, not to a prompt that happens to show the home
  // folder.
  sh.type("pwd | sed 's/^/at:/'");
  std::string home = std::getenv("HOME");
  ASSERT_TRUE(sh.shows("at:" + home)) << all_text(*sh.engine);
}

TEST(LocalPty, KeptOutputComesFirstEvenWhenTheProgramCannotStart) {
  LocalShell sh({"no-such-shell-here -l", std::nullopt, "\x1b[1mkept line\x1b[0m\r\n"});
  ASSERT_TRUE(pump_until(*sh.engine, [&] { return sh.engine->lifecycle().state == LifecycleState::Failed; }));
  EXPECT_EQ(sh.engine->lifecycle().reason,
            "Couldn’t start no-such-shell-here -l: No such file or directory (os error 2)");
  auto text = all_text(*sh.engine);
  // A missing kept line gives npos, the largest value, and so fails the comparison too.
  EXPECT_LT(text.find("kept line"), text.find("[Terminal error"));
}

TEST(LocalPty, AnUnmatchedQuoteIsNamed) {
  LocalShell sh({"bash -c 'echo", std::nullopt, std::nullopt});
  ASSERT_TRUE(pump_until(*sh.engine, [&] { return sh.engine->lifecycle().state == LifecycleState::Failed; }));
  EXPECT_EQ(sh.engine->lifecycle().reason,
            "The shell in Settings → Terminal → Local terminal has an unmatched quote: bash -c 'echo");
}

TEST(LocalPty, TheDefaultShellStarts) {
  // A home of its own: the machine user's start-up files are no part of what is tested, and
  // some take many seconds while other shells start beside them.
  testsupport::TempDir home;
  testsupport::ScopedEnv home_env("HOME", home.path().string());
  // Declared last and so destroyed first: the shell closes before HOME is restored and the
  // temporary folder goes.
  LocalShell sh({std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(sh.running());
  sh.type("echo $((6*7))");
  ASSERT_TRUE(sh.shows("42"));
}

TEST(LocalPty, TmuxDrawsItsFullScreenInsideTheShell) {
  testsupport::TempDir dir;
  // A socket of its own keeps this server apart from any other tmux on the machine, and lets
  // kill-server below reach just this one.
  const std::string socket = (dir.path() / "tmux.sock").string();
  LocalShell sh({"bash --norc --noprofile", std::nullopt, std::nullopt});
  ASSERT_TRUE(sh.running());
  sh.engine->resize_terminal({90, 20, 8, 16});
  sh.type("tmux -S " + socket + " -f /dev/null new-session 'printf \"in%s\\n\" side; sleep 30'");
  // tmux draws on the alternate screen, so leaving the main screen shows that it has started.
  ASSERT_TRUE(pump_until(
      *sh.engine, [&] { return !sh.engine->shows_main_screen(); }, 10s));
  ASSERT_TRUE(sh.shows("inside"));
  // tmux's status line sits on the last row.
  bool status = sh.engine->with_terminal(
      [](vt::Terminal& t) { return testing::row_text(t, t.screen_lines() - 1).find("[0]") != std::string::npos; });
  EXPECT_TRUE(status);
  // Ends tmux from outside while its sleep still runs; the client then has to restore the main
  // screen.
  std::system(("tmux -S " + socket + " kill-server").c_str());
  ASSERT_TRUE(pump_until(
      *sh.engine, [&] { return sh.engine->shows_main_screen(); }, 10s));
}

TEST(LocalPty, OutputInFlightStaysBoundedWhileNobodyReads) {
  auto [cmd_tx, cmd_rx] = make_command_queue();
  auto [ev_tx, ev_rx] = make_event_channel();
  std::expected<void, TransportError> result;
  // Runs the operation without an engine, so nothing takes events from the channel. The lambda is
  // mutable because it moves its captured ends on; result may be read only after the join.
  std::thread transport([&, rx = std::move(cmd_rx), tx = std::move(ev_tx)]() mutable {
    result = spawn_local_pty({"yes 0123456789abcdef", std::nullopt, std::nullopt}, {}, std::move(rx), std::move(tx));
  });
  // Watched until the reader waits at the bound, however long a loaded machine takes to
  // fill it, and a while beyond.
  std::size_t most = 0;
  int full = 0;
  testsupport::wait_until(
      [&] {
        most = std::max(most, base::testing::queued_weight(ev_rx));
        // The peak never falls, so once it is within one chunk of the bound each further poll
        // counts, giving 20 polls in which an overshoot could appear.
        if (most > kMaxOutputInFlight - kPtyChunk) ++full;
        return full >= 20;
      },
      60s);
  EXPECT_GT(most, kMaxOutputInFlight - kPtyChunk);
  // One chunk of overshoot is allowed above the bound.
  EXPECT_LE(most, kMaxOutputInFlight + kPtyChunk);
  cmd_tx.send(command::Close{});
  ev_rx.reset();  // the terminal is gone: the reader's waiting send fails
  transport.join();
  // Being closed counts as a normal end, not as a transport error.
  EXPECT_TRUE(result);
}

TEST(LocalPty, CommandsWithRepliesEndUnanswered) {
  LocalShell sh({"cat", std::nullopt, std::nullopt});
  ASSERT_TRUE(sh.running());
  auto [reply_tx, reply_rx] = make_reply<ExecReply>();
  // The reply's sender travels inside the command, so dropping the command closes the reply.
  ASSERT_TRUE(sh.engine->command_handle()->send(command::Exec{"uname", std::move(reply_tx)}));
  auto r = reply_rx.recv_until(std::chrono::steady_clock::now() + 5s);
  ASSERT_FALSE(r);
  // Closed means the sender went away without answering, so the caller does not have to sit out
  // its 5 seconds.
  EXPECT_EQ(r.error(), base::RecvError::Closed);
}

}  // namespace
}  // namespace korvane::terminal
