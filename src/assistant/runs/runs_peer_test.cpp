// The assistant's tool calls carried out for real on the loopback sshd, through an SSH
// terminal: typed into its shell (dash, busybox sh, and zsh, which it refuses), run beside
// it on the connection, files read over SFTP on it. Every call gets exactly one result.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "assistant/runs/dispatch.h"
#include "ssh_terminal/requests.h"
#include "ssh_terminal/testing/peer_terminal.h"
#include "terminal/command_run.h"
#include "terminal/testing/command_handle.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::assistant {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using terminal::testing::PeerTerminal;
using terminal::testing::pump_until;

// The assistant's runtime: one thread driving an io_context, as the service has.
class Runtime {
 public:
  Runtime() : thread_([this] { io_.run(); }) {}
  ~Runtime() {
    work_.reset();
    io_.stop();
    thread_.join();
  }
  asio::any_io_executor executor() { return io_.get_executor(); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
};

struct Call {
  RunStop stop;
  base::Receiver<SessionRequest> results;
  std::vector<analytics::UsageCounter> counted;
};

struct Outcome {
  std::optional<request::CallResult> result;
  bool one = false;  // nothing followed it, and the channel closed
};

Call dispatch(terminal::TerminalEngine* engine, CallInput input, RunIn run_in,
              std::optional<asio::any_io_executor> runtime, bool terminal_only = false) {
  auto [tx, rx] = base::make_channel<SessionRequest>(base::kUnbounded);
  Call call{run_stop::Nothing{}, std::move(rx), {}};
  auto counted = std::make_shared<std::vector<analytics::UsageCounter>>();
  RunServices services{runtime, [counted](analytics::UsageCounter c) { counted->push_back(c); }, {}};
  call.stop =
      run_call_on_terminal(engine, {"call-1", std::move(input), run_in, terminal_only, true, std::move(tx)}, services);
  call.counted = *counted;
  return call;
}

// Pumps the terminal as the UI does until the call's result came and its last sender went.
Outcome await(terminal::TerminalEngine* engine, Call& call, std::chrono::milliseconds limit = 60s) {
  Outcome out;
  bool closed = false;
  auto done = [&] {
    for (;;) {
      auto got = call.results.try_recv();
      if (!got) {
        closed = got.error() == base::RecvError::Closed;
        return closed;
      }
      if (out.result) return true;  // a second one: fails below
      if (auto* r = std::get_if<request::CallResult>(&*got)) out.result = std::move(*r);
    }
  };
  if (engine) {
    pump_until(*engine, done, limit);
  } else {
    testsupport::wait_until(done, limit);
  }
  out.one = out.result && closed;
  return out;
}

const CommandReport* report_of(const Outcome& out) {
  if (!out.result) return nullptr;
  const auto* run = std::get_if<outcome::CommandRun>(&out.result->outcome);
  return run ? &run->report : nullptr;
}

std::string failure_of(const Outcome& out) {
  if (!out.result) return "<no result>";
  const auto* failed = std::get_if<outcome::Failed>(&out.result->outcome);
  return failed ? failed->error : "<not a failure>";
}

std::string describe(const Outcome& out) {
  if (!out.result) return "no result";
  if (const auto* r = report_of(out))
    return "ran: [" + r->stdout_capture.head + "|" + r->stdout_capture.tail + "] ending " +
           std::to_string(r->ending.index());
  return "outcome " + std::to_string(out.result->outcome.index()) + ": " + failure_of(out);
}

call::RunCommand command(std::string text, std::uint64_t timeout = 60, std::optional<std::string> cwd = {}) {
  return {std::move(text), std::move(cwd), timeout, false};
}

// The shell becomes `shell`. A line typed while the old shell hands over can be lost: the
// check is typed again until the new shell answers it.
void switch_shell(PeerTerminal& term, const std::string& shell, const std::string& then = {}) {
  static int switches = 0;
  const std::string mark = "now-" + std::to_string(++switches);
  term.type("exec " + shell);
  bool answered = false;
  for (int attempt = 0; attempt < 10 && !answered; ++attempt) {
    term.type("PS1='$ '; " + then + "echo now-''" + std::to_string(switches));
    answered = term.shows(mark, 1, 3s);
  }
  ASSERT_TRUE(answered) << terminal::testing::all_text(*term.engine);
}

// One terminal on the loopback sshd for the suite; its SFTP sessions start in a folder of
// the test's own, which stands for the user's home.
class AssistantRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testsupport::TempDir>("korvane-home");
    testsupport::SshdOptions options;
    options.sftp_subsystem = "internal-sftp -d " + home_->path().string();
    term_ = std::make_unique<PeerTerminal>(PeerTerminal::Ssh{}, options);
    runtime_ = std::make_unique<Runtime>();
    ready_ = term_->ready();
  }
  static void TearDownTestSuite() {
    term_.reset();
    runtime_.reset();
    home_.reset();
  }
  void SetUp() override { ASSERT_TRUE(ready_) << terminal::testing::all_text(*term_->engine); }

  terminal::TerminalEngine& engine() { return *term_->engine; }
  // The shell of the terminal becomes `shell`, with a known prompt, standing in the home folder.
  void use_shell(const std::string& shell) { switch_shell(*term_, shell, "cd '" + home_->path().string() + "'; "); }
  Outcome run(CallInput input, RunIn in = RunIn::Terminal, std::chrono::milliseconds limit = 60s) {
    Call call = dispatch(&engine(), std::move(input), in, runtime_->executor());
    return await(&engine(), call, limit);
  }
  // The prompt answers again: nothing of the run holds the terminal.
  void expect_prompt_back() {
    const std::string mark = "back-" + std::to_string(++backs_);
    term_->type("echo back-''" + std::to_string(backs_));
    EXPECT_TRUE(term_->shows(mark, 1, 10s)) << terminal::testing::all_text(engine());
  }

  // The pid the remote command wrote to `file`, the terminal pumped meanwhile; 0 when none came.
  pid_t written_pid(const fs::path& file) {
    pid_t pid = 0;
    (void)pump_until(
        engine(),
        [&] {
          std::ifstream in(file);
          return bool(in >> pid);
        },
        20s);
    return pid;
  }

  static inline std::unique_ptr<testsupport::TempDir> home_;
  static inline std::unique_ptr<PeerTerminal> term_;
  static inline std::unique_ptr<Runtime> runtime_;
  static inline bool ready_ = false;
  static inline int backs_ = 0;
};

TEST_F(AssistantRuns, CommandsTypedIntoTheShellComeBackWithTheirStatusAndOutput) {
  const fs::path sub = home_->path() / "it's here";
  fs::create_directories(sub);
  struct Case {
    std::string command;
    std::optional<std::string> cwd;
    std::int64_t code;
    std::size_t head, tail;
    std::uint64_t dropped;
    std::optional<std::string> output;
  } cases[] = {
      {"exit 3", std::nullopt, 3, 0, 0, 0, ""},
      {"head -c 20000 /dev/zero | tr '\\0' x", std::nullopt, 0, 8192, 8192, 3616, std::nullopt},
      {"head -c 8000 /dev/zero | tr '\\0' y", std::nullopt, 0, 8000, 0, 0, std::nullopt},
      {"pwd", sub.string(), 0, sub.string().size() + 1, 0, 0, sub.string() + "\n"},
  };
  for (const char* shell : {"dash", "busybox sh"}) {
    SCOPED_TRACE(shell);
    use_shell(shell);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      auto out = run(command(c.command, 60, c.cwd));
      ASSERT_TRUE(out.one) << describe(out);
      EXPECT_EQ(out.result->id, "call-1");
      const auto* r = report_of(out);
      ASSERT_TRUE(r) << describe(out);
      EXPECT_TRUE(r->in_terminal);
      EXPECT_EQ(r->command, command_in_folder(c.command, c.cwd));
      ASSERT_TRUE(std::holds_alternative<ending::Exited>(r->ending));
      EXPECT_EQ(std::get<ending::Exited>(r->ending).code, c.code);
      EXPECT_EQ(r->stdout_capture.head.size(), c.head);
      EXPECT_EQ(r->stdout_capture.tail.size(), c.tail);
      EXPECT_EQ(r->stdout_capture.dropped, c.dropped);
      if (c.output) {
        EXPECT_EQ(r->stdout_capture.head, *c.output);
      }
      EXPECT_FALSE(r->stderr_capture);
      // Where the shell stood when the command began.
      ASSERT_TRUE(r->identity);
      EXPECT_EQ(r->identity->folder, home_->path().string());
      EXPECT_FALSE(r->identity->user.empty());
    }
  }
  // zsh cannot take the wrapper: the run says which shell it found.
  use_shell("zsh -f");
  auto out = run(command("true"));
  EXPECT_TRUE(out.one);
  EXPECT_EQ(failure_of(out), "The terminal’s shell is zsh. Running in the terminal works with bash, dash and busybox");
  use_shell("dash");
}

TEST_F(AssistantRuns, ATerminalRunEndsAtItsTimeLimitOrWhenStopped) {
  use_shell("dash");
  {
    const auto started = std::chrono::steady_clock::now();
    auto out = run(command("echo wait''ing; sleep 60", 5));
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(out.one) << describe(out);
    const auto* r = report_of(out);
    ASSERT_TRUE(r) << describe(out);
    EXPECT_TRUE(std::holds_alternative<ending::TimedOut>(r->ending));
    EXPECT_NE(r->stdout_capture.head.find("waiting"), std::string::npos);
    EXPECT_LT(took, 8s);
    expect_prompt_back();
  }
  {
    Call call = dispatch(&engine(), command("echo go''ing; sleep 60"), RunIn::Terminal, runtime_->executor());
    ASSERT_TRUE(std::holds_alternative<run_stop::Flag>(call.stop));
    ASSERT_TRUE(term_->shows("going", 1, 30s));
    // While it runs, the terminal takes no other run.
    auto second = run(command("true"));
    EXPECT_EQ(failure_of(second), "Another command is running in the terminal");
    stop_run(call.stop);
    auto out = await(&engine(), call, 5s);
    ASSERT_TRUE(out.one) << describe(out);
    const auto* r = report_of(out);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::holds_alternative<ending::Stopped>(r->ending));
    expect_prompt_back();
  }
  // Once over, the next run is taken.
  auto next = run(command("echo ag''ain"));
  ASSERT_TRUE(report_of(next)) << describe(next);
  EXPECT_NE(report_of(next)->stdout_capture.head.find("again"), std::string::npos);
}

TEST_F(AssistantRuns, AFullScreenProgramHoldsTheTerminalAndShowsInItsText) {
  use_shell("dash");
  term_->type("printf '\\033[?1049hfull''screen'; sleep 60");
  ASSERT_TRUE(pump_until(
      engine(), [&] { return engine().with_terminal([](const vt::Terminal& t) { return t.alt_screen_active(); }); },
      30s));
  auto text = run(call::ReadTerminal{5});
  ASSERT_TRUE(text.one);
  const auto* screen = std::get_if<outcome::TerminalText>(&text.result->outcome);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->full_screen);
  EXPECT_NE(screen->text.find("fullscreen"), std::string::npos) << screen->text;
  EXPECT_EQ(failure_of(run(command("true"))), "A full-screen program is running in the terminal");
  // An interrupt that lands between the printf and the sleep's start is lost, and a line typed
  // while the shell takes the terminal back can be: both are sent again until the screen is left.
  bool left = false;
  for (int attempt = 0; attempt < 10 && !left; ++attempt) {
    term_->engine->write_input("\x03");
    term_->type("printf '\\033[?1049l'");
    left = pump_until(
        engine(), [&] { return !engine().with_terminal([](const vt::Terminal& t) { return t.alt_screen_active(); }); },
        3s);
  }
  ASSERT_TRUE(left);
  auto plain = run(call::ReadTerminal{3});
  ASSERT_TRUE(plain.one);
  EXPECT_FALSE(std::get<outcome::TerminalText>(plain.result->outcome).full_screen);
}

TEST_F(AssistantRuns, BackgroundCommandsKeepTheirStreamsApartAndEndAsTheyEnded) {
  struct Case {
    const char* command;
    std::uint64_t timeout;
    const char* out;
    const char* err;
    std::size_t ending;  // index in CommandEnding
    std::optional<std::int64_t> code;
  } cases[] = {
      {"echo out; echo err >&2; exit 4", 60, "out\n", "err\n", 0, 4},
      {"echo before; kill -KILL $$", 60, "before\n", "", 1, std::nullopt},
      {"echo before; sleep 60", 5, "before\n", "", 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto started = std::chrono::steady_clock::now();
    Call call = dispatch(&engine(), command(c.command, c.timeout), RunIn::Background, runtime_->executor());
    ASSERT_TRUE(std::holds_alternative<run_stop::Sender>(call.stop));
    EXPECT_EQ(call.counted, std::vector{analytics::UsageCounter::AssistantCommandBackground});
    auto out = await(&engine(), call);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    ASSERT_TRUE(out.one) << describe(out);
    EXPECT_TRUE(out.result->remember);
    const auto* r = report_of(out);
    ASSERT_TRUE(r) << describe(out);
    EXPECT_FALSE(r->in_terminal);
    EXPECT_FALSE(r->identity);
    EXPECT_EQ(r->stdout_capture.head, c.out);
    ASSERT_TRUE(r->stderr_capture);
    EXPECT_EQ(r->stderr_capture->head, c.err);
    EXPECT_EQ(r->ending.index(), c.ending);
    if (const auto* exited = std::get_if<ending::Exited>(&r->ending)) {
      EXPECT_EQ(exited->code, c.code);
    }
    if (const auto* signal = std::get_if<ending::Signal>(&r->ending)) {
      EXPECT_EQ(signal->name, "KILL");
    }
  }
}

// The stop sends TERM, ends the command's process group and closes the channel.
TEST_F(AssistantRuns, StoppingABackgroundRunEndsTheRemoteCommand) {
  const fs::path pid_file = home_->path() / "bg.pid";
  Call call =
      dispatch(&engine(), command("echo $$ > '" + pid_file.string() + "'; while :; do echo tick; sleep 0.2; done"),
               RunIn::Background, runtime_->executor());
  const pid_t pid = written_pid(pid_file);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, 0), 0);
  stop_run(call.stop);
  auto out = await(&engine(), call, 5s);
  ASSERT_TRUE(out.one) << describe(out);
  ASSERT_TRUE(report_of(out));
  EXPECT_TRUE(std::holds_alternative<ending::Stopped>(report_of(out)->ending));
  EXPECT_TRUE(pump_until(
      engine(), [&] { return ::kill(pid, 0) != 0; }, 5s))
      << "the remote command goes on";
}

// Gone, or a zombie that nobody reaps (in a container without init).
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// The tests log in as root, whose session sshd will not signal: a command that prints
// nothing is ended all the same, its children with it.
TEST_F(AssistantRuns, StopEndsASilentCommandAndWhatItStarted) {
  ASSERT_EQ(::geteuid(), 0u) << "the case is a root login";
  const fs::path pid_file = home_->path() / "silent.pid";
  Call call = dispatch(&engine(), command("sleep 31 & echo $! > '" + pid_file.string() + "'; wait"), RunIn::Background,
                       runtime_->executor());
  const pid_t pid = written_pid(pid_file);
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(process_gone(pid));
  stop_run(call.stop);
  auto out = await(&engine(), call, 5s);
  ASSERT_TRUE(out.one) << describe(out);
  ASSERT_TRUE(report_of(out));
  EXPECT_TRUE(std::holds_alternative<ending::Stopped>(report_of(out)->ending));
  EXPECT_TRUE(pump_until(
      engine(), [&] { return process_gone(pid); }, 10s))
      << "sleep goes on";
}

// The live processes whose command line holds `text` (zombies that nobody reaps aside).
std::vector<pid_t> processes_with(const std::string& text) {
  std::vector<pid_t> found;
  std::istringstream pids(testsupport::run({"pgrep", "-f", "--", text}).output);
  for (pid_t pid = 0; pids >> pid;)
    if (!process_gone(pid)) found.push_back(pid);
  return found;
}

// Root's bash, started by sshd for a command, reads ~/.bashrc first: until that login script
// is done the command has not reported its process group. The stop comes while it runs. A
// report that comes late is waited for, and the command ends with its group. One that never
// comes (lost in a login script's flood) leaves a command that may run on: the card says so
// rather than that it stopped.
TEST(StopBeforeTheGroupReport, TheCommandEndsOrTheCardSaysItMayRunOn) {
  ASSERT_EQ(::geteuid(), 0u) << "the case is a root login, whose session sshd will not signal";
  testsupport::TempDir home("korvane-login-script");
  const fs::path login_script = home.path() / ".bashrc";
  testsupport::SshdOptions options;
  options.extra_config.push_back("SetEnv HOME=" + home.path().string());
  Runtime runtime;
  PeerTerminal term(PeerTerminal::Ssh{}, options);
  ASSERT_TRUE(term.ready()) << terminal::testing::all_text(*term.engine);
  struct Case {
    std::string name;
    std::string login_script;  // after it has marked that it runs
    bool ends;
  } cases[] = {
      {"report late", "sleep 0.5", true},
      {"report lost", "head -c 5000 /dev/zero | tr '\\0' x >&2", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Told apart from every other command by its sleep's length.
    const std::string sleep = "sleep 47." + std::to_string(++n);
    const fs::path started = home.path() / ("started-" + std::to_string(n));
    std::ofstream(login_script) << "case $BASH_EXECUTION_STRING in *'" << sleep << "'*) touch '" << started.string()
                                << "'; " << c.login_script << ";; esac\n";
    Call call = dispatch(term.engine.get(), command("exec " + sleep), RunIn::Background, runtime.executor());
    ASSERT_TRUE(pump_until(
        *term.engine, [&] { return fs::exists(started); }, 20s))
        << "the command did not start";
    stop_run(call.stop);
    auto out = await(term.engine.get(), call, 10s);
    ASSERT_TRUE(out.one) << describe(out);
    // On a busy machine the flood may not drown the report after all: then the run must
    // have stopped as in the first case, never say so while the command runs on.
    const bool stopped = report_of(out) && std::holds_alternative<ending::Stopped>(report_of(out)->ending);
    if (c.ends || stopped) {
      EXPECT_TRUE(stopped) << describe(out);
      EXPECT_TRUE(pump_until(
          *term.engine, [&] { return processes_with(sleep).empty(); }, 5s))
          << sleep << " goes on";
    } else {
      EXPECT_EQ(failure_of(out), "Couldn’t stop the command. It may still be running on the server");
      EXPECT_TRUE(pump_until(
          *term.engine, [&] { return !processes_with(sleep).empty(); }, 5s))
          << "the card said it may run on, and it did not";
    }
    for (pid_t pid : processes_with(sleep)) ::kill(pid, SIGKILL);
  }
}

// One answer may start many calls at once: they run a few at a time beside the shell, and
// none fails for want of a channel.
TEST_F(AssistantRuns, ManyBackgroundRunsAtOnceAllRun) {
  std::vector<Call> calls;
  for (int i = 0; i < 24; ++i)
    calls.push_back(dispatch(&engine(), command("sleep 0.3; echo run-" + std::to_string(i)), RunIn::Background,
                             runtime_->executor()));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    auto out = await(&engine(), calls[i]);
    ASSERT_TRUE(out.one) << i << ": " << describe(out);
    const auto* r = report_of(out);
    ASSERT_TRUE(r) << i << ": " << describe(out);
    EXPECT_EQ(r->stdout_capture.head, "run-" + std::to_string(i) + "\n");
  }
}

// A call's time limit counts from when it was asked for: one that waits behind long runs
// for its turn ends timed out all the same, and never starts.
TEST_F(AssistantRuns, ABackgroundRunOutOfTimeWhileWaitingItsTurnEndsTimedOut) {
  std::vector<Call> long_runs;
  for (std::size_t i = 0; i < ssh_terminal::kMaxBackgroundRuns; ++i) {
    const fs::path pid_file = home_->path() / ("long-" + std::to_string(i) + ".pid");
    long_runs.push_back(dispatch(&engine(), command("echo $$ > '" + pid_file.string() + "'; exec sleep 60"),
                                 RunIn::Background, runtime_->executor()));
    ASSERT_GT(written_pid(pid_file), 0) << "long run " << i << " did not start";
  }
  const fs::path started = home_->path() / "waiting-run-started";
  Call waiting =
      dispatch(&engine(), command("touch '" + started.string() + "'", 1), RunIn::Background, runtime_->executor());
  auto out = await(&engine(), waiting, 15s);
  for (auto& call : long_runs) stop_run(call.stop);
  ASSERT_TRUE(out.one) << describe(out);
  ASSERT_TRUE(report_of(out)) << describe(out);
  EXPECT_TRUE(std::holds_alternative<ending::TimedOut>(report_of(out)->ending)) << describe(out);
  for (auto& call : long_runs) EXPECT_TRUE(await(&engine(), call, 10s).one);
  // Runs start in the order they were asked for: once a later one has run, the timed-out one
  // would have run before it.
  auto later = run(command("echo later"), RunIn::Background);
  ASSERT_TRUE(report_of(later)) << describe(later);
  EXPECT_EQ(report_of(later)->stdout_capture.head, "later\n");
  EXPECT_FALSE(fs::exists(started)) << "the timed-out run ran";
}

TEST_F(AssistantRuns, FilesAreReadFromTheHomeFolderOrTheirPath) {
  const fs::path home = home_->path();
  auto write = [](const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  };
  std::string nul_early(200, 'a');
  nul_early[100] = '\0';
  std::string nul_late(10000, 'b');
  nul_late[9000] = '\0';
  std::string big;
  for (std::size_t i = 0; big.size() < (1u << 20); ++i) big += "line " + std::to_string(i) + "\n";
  big.resize(1u << 20);
  write(home / "notes.txt", "in the home folder\n");
  write(home / "~bob" / "x", "a folder named ~bob\n");
  write(home / "nul-early", nul_early);
  write(home / "nul-late", nul_late);
  write(home / "big.txt", big);
  write(home / "latin1", "caf\xe9\n");
  write(home / "empty", "");
  struct Case {
    std::string path;
    std::optional<std::string> text;  // none: the failure below
    std::string failure;
    std::uint64_t size = 0;
  } cases[] = {
      {"~/notes.txt", "in the home folder\n", "", 19},
      {"notes.txt", "in the home folder\n", "", 19},
      {(home / "notes.txt").string(), "in the home folder\n", "", 19},
      {"~bob/x", "a folder named ~bob\n", "", 20},
      {"~", std::nullopt, "Not a regular file"},
      {"~/", std::nullopt, "Not a regular file"},
      {"", std::nullopt, "Not a regular file"},
      {"nul-early", std::nullopt, "Not a text file, or in an encoding Korvane can’t tell"},
      {"nul-late", nul_late, "", 10000},
      {"big.txt", big.substr(0, 262'144), "", 1u << 20},
      {"latin1", "caf\xEF\xBF\xBD\n", "", 5},
      {"empty", "", "", 0},
      {"missing.txt", std::nullopt, "The file doesn’t exist"},
      {std::string("bad\0name", 8), std::nullopt, "A remote path can’t be empty or contain a null character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto out = run(call::ReadFile{c.path});
    ASSERT_TRUE(out.one) << describe(out);
    if (!c.text) {
      EXPECT_EQ(failure_of(out), c.failure);
      continue;
    }
    const auto* file = std::get_if<outcome::FileText>(&out.result->outcome);
    ASSERT_TRUE(file) << describe(out);
    EXPECT_EQ(file->size, c.size);
    EXPECT_TRUE(file->text == *c.text) << file->text.size() << " bytes";
  }
}

TEST(AssistantRunsAlone, AClosedTerminalFailsEveryToolAtOnce) {
  Runtime runtime;
  for (CallInput input : {CallInput(call::ReadTerminal{10}), CallInput(call::ReadFile{"x"}),
                          CallInput(command("echo hi")), CallInput(command("echo hi"))}) {
    Call call = dispatch(nullptr, input, RunIn::Background, runtime.executor());
    auto out = await(nullptr, call, 5s);
    ASSERT_TRUE(out.one);
    EXPECT_EQ(failure_of(out), "The terminal was closed");
    EXPECT_TRUE(std::holds_alternative<run_stop::Nothing>(call.stop));
  }
}

// The channel limit and the end of the connection: a background run fails with the
// transport's text and stays off the terminal; a connection gone fails both ways.
TEST(AssistantRunsAlone, AServerThatAllowsOneChannelAndAConnectionGone) {
  testsupport::SshdOptions options;
  options.extra_config = {"MaxSessions 1"};
  PeerTerminal term(PeerTerminal::Ssh{}, options);
  ASSERT_TRUE(term.ready()) << terminal::testing::all_text(*term.engine) << term.server_log();
  Runtime runtime;
  {
    Call call = dispatch(term.engine.get(), command("echo beside"), RunIn::Background, runtime.executor());
    auto out = await(term.engine.get(), call);
    ASSERT_TRUE(out.one) << describe(out);
    EXPECT_FALSE(report_of(out)) << describe(out);
    EXPECT_EQ(failure_of(out),
              "The server allows no more channels on this connection. Close a file view or wait for a command to "
              "finish, then try again");
    EXPECT_EQ(terminal::testing::count_of(terminal::testing::all_text(*term.engine), "beside"), 0u);
  }
  // Without the assistant's runtime, the command goes to the terminal after all.
  {
    Call call = dispatch(term.engine.get(), command("echo in-''terminal"), RunIn::Background, std::nullopt);
    auto out = await(term.engine.get(), call);
    ASSERT_TRUE(report_of(out)) << describe(out);
    EXPECT_TRUE(report_of(out)->in_terminal);
    auto file = dispatch(term.engine.get(), call::ReadFile{"x"}, RunIn::Background, std::nullopt);
    EXPECT_EQ(failure_of(await(term.engine.get(), file)), "Files can’t be read here");
  }
  term.type("exit");
  ASSERT_TRUE(pump_until(
      *term.engine, [&] { return !terminal::testing::connected(*term.engine->command_handle()); }, 20s));
  for (RunIn in : {RunIn::Background, RunIn::Terminal}) {
    Call call = dispatch(term.engine.get(), command("true"), in, runtime.executor());
    auto out = await(term.engine.get(), call, 10s);
    ASSERT_TRUE(out.one);
    EXPECT_EQ(failure_of(out), "The terminal isn’t connected");
  }
}

// The tab goes while a run waits in its terminal: the watcher holds only the run and its
// flag, and the call still gets its one result.
TEST(AssistantRunsAlone, ClosingTheTabWhileARunWaits) {
  auto term = std::make_unique<PeerTerminal>(PeerTerminal::Ssh{});
  ASSERT_TRUE(term->ready()) << terminal::testing::all_text(*term->engine);
  switch_shell(*term, "dash");
  Runtime runtime;
  Call typed = dispatch(term->engine.get(), command("echo wait''ing; sleep 60"), RunIn::Terminal, std::nullopt);
  ASSERT_TRUE(term->shows("waiting", 1, 30s));
  Call beside = dispatch(term->engine.get(), command("sleep 60"), RunIn::Background, runtime.executor());
  term.reset();
  auto out = await(nullptr, typed, 10s);
  ASSERT_TRUE(out.one) << describe(out);
  EXPECT_EQ(failure_of(out), "The terminal went away while the command ran. It may have run in part");
  auto other = await(nullptr, beside, 10s);
  EXPECT_TRUE(other.one) << describe(other);
  EXPECT_FALSE(report_of(other)) << describe(other);
}

}  // namespace
}  // namespace korvane::assistant
