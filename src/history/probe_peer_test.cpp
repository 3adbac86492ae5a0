// The history probe through our SSH transport on a loopback sshd, over histories that real
// bash, zsh and fish wrote while driven in a tmux pane, and the typing of a command into
// the terminal's own bash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/read_rest.h"
#include "history/reading.h"
#include "history/testing/apply_reply.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/input.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "terminal/testing/session_threads.h"

namespace korvane::history {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::read_rest(in);
}

// A shell of the machine run in a pane of a private tmux server, typed into as a user
// would; its history goes where `env` says.
struct PaneShell {
  PaneShell(const fs::path& server, std::string session, std::vector<std::string> command)
      : socket(server), name(std::move(session)) {
    std::vector<std::string> argv = {"tmux", "-S", socket.string(), "new-session", "-d", "-s",
                                     name,   "-x", "150",           "-y",          "40"};
    argv.insert(argv.end(), command.begin(), command.end());
    EXPECT_EQ(testsupport::run(argv).exit_code, 0);
    // A shell starting up may drop what was typed ahead: its prompt says it reads.
    EXPECT_TRUE(testsupport::wait_until([&] {
      const auto pane = testsupport::run({"tmux", "-S", socket.string(), "capture-pane", "-p", "-t", name});
      return pane.output.find_first_not_of(" \n") != std::string::npos;
    })) << name;
  }
  // Types `line` and Enter, each once the shell has taken what came before.
  void type(const std::string& line) {
    EXPECT_EQ(testsupport::run({"tmux", "-S", socket.string(), "send-keys", "-t", name, "-l", line}).exit_code, 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return pane().find(line) != std::string::npos; })) << pane();
    const std::string before_enter = pane();
    EXPECT_EQ(testsupport::run({"tmux", "-S", socket.string(), "send-keys", "-t", name, "Enter"}).exit_code, 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return pane() != before_enter; })) << before_enter;
  }
  // The pane's text, wrapped lines joined.
  std::string pane() {
    return testsupport::run({"tmux", "-S", socket.string(), "capture-pane", "-p", "-J", "-t", name}).output;
  }
  bool gone() { return testsupport::run({"tmux", "-S", socket.string(), "has-session", "-t", name}).exit_code != 0; }
  fs::path socket;
  std::string name;
};

struct HistoryHost {
  explicit HistoryHost(const fs::path& home, std::string shell) {
    i18n::set_current_locale_value(i18n::Locale::En);
    testsupport::SshdOptions options;
    options.extra_config.push_back("SetEnv HOME=" + home.string() + " ZDOTDIR=" + (home / "zdot").string() +
                                   " XDG_DATA_HOME=" + (home / "data").string() + " SHELL=" + shell);
    server.emplace(std::move(options));
    world.trust(*server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(*server, ssh::AuthKind::Key)));
  }
  ~HistoryHost() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s));
  }
  bool running() {
    return terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s);
  }
  // One read as the panel files it.
  TerminalHistory read(const std::optional<std::string>& wanted) {
    TerminalHistory record;
    auto rx = terminal::request_remote_exec(*engine, history_probe_command(wanted));
    EXPECT_TRUE(rx);
    if (!rx) return record;
    std::optional<terminal::ExecReplyOutcome> got;
    terminal::testing::pump_until(
        *engine, [&] { return (got = terminal::testing::poll_exec_reply(*rx)).has_value(); }, 60s);
    EXPECT_TRUE(got);
    if (got) apply_history_reply(record, *got);
    return record;
  }

  std::optional<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
};

std::vector<std::string> commands(const TerminalHistory& record) {
  std::vector<std::string> out;
  if (record.snapshot)
    for (const auto& e : record.snapshot->entries) out.push_back(e.command);
  return out;
}

TEST(HistoryProbePeer, HistoriesWrittenByBashZshAndFishReadBack) {
  testsupport::TempDir dir("korvane-history");
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / "zdot");
  fs::create_directories(home / "data");
  const fs::path socket = dir.path() / "tmux.sock";
  const std::string env = "HOME=" + home.string();
  {
    PaneShell bash(
        socket, "bash",
        {"env", "-i", env, "TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
         "HISTFILE=" + (home / ".bash_history").string(), "HISTTIMEFORMAT=%F ", "bash", "--norc", "--noprofile", "-i"});
    bash.type("echo one");
    bash.type("echo two");
    bash.type("echo one");
    bash.type("exit");
    ASSERT_TRUE(testsupport::wait_until([&] { return bash.gone(); }));
    PaneShell zsh(socket, "zsh",
                  {"env", "-i", env, "TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "zsh", "-f", "-i"});
    zsh.type("setopt EXTENDED_HISTORY INC_APPEND_HISTORY; HISTFILE=" + (home / "zdot" / ".zsh_history").string() +
             "; SAVEHIST=100; HISTSIZE=100");
    zsh.type("echo café 日本");  // 日本 has bytes that zsh writes metafied
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return file_text(home / "zdot/.zsh_history").find("caf") != std::string::npos; }));
    zsh.type("exit");
    ASSERT_TRUE(testsupport::wait_until([&] { return zsh.gone(); }));
    PaneShell fish(
        socket, "fish",
        {"env", "-i", env, "TERM=xterm", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
         "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "config").string(), "fish", "-i"});
    fish.type("echo fish ünï");
    ASSERT_TRUE(testsupport::wait_until([&] {
      return file_text(home / "data/fish/fish_history").find("ünï") != std::string::npos;
    })) << file_text(home / "data/fish/fish_history");
    fish.type("exit");
    ASSERT_TRUE(testsupport::wait_until([&] { return fish.gone(); }));
  }
  ASSERT_NE(file_text(home / ".bash_history").find("#1"), std::string::npos) << file_text(home / ".bash_history");
  ASSERT_NE(file_text(home / "zdot/.zsh_history").find(": 1"), std::string::npos);

  HistoryHost host(home, "/usr/bin/zsh");
  ASSERT_TRUE(host.running()) << host.server->log();
  // The login shell's file, with the three found.
  auto zsh = host.read(std::nullopt);
  ASSERT_TRUE(zsh.snapshot) << host.server->log();
  EXPECT_EQ(zsh.snapshot->shell, HistoryShell::Zsh);
  EXPECT_EQ(zsh.snapshot->file, "~/zdot/.zsh_history");
  EXPECT_EQ(zsh.snapshot->candidates,
            (std::vector<HistoryCandidate>{{HistoryShell::Bash, "~/.bash_history"},
                                           {HistoryShell::Zsh, "~/zdot/.zsh_history"},
                                           {HistoryShell::Fish, "~/data/fish/fish_history"}}));
  const std::vector<std::string> zsh_commands = commands(zsh);
  ASSERT_FALSE(zsh_commands.empty());
  EXPECT_EQ(zsh_commands[0], "exit");
  EXPECT_NE(std::find(zsh_commands.begin(), zsh_commands.end(), "echo café 日本"), zsh_commands.end());
  EXPECT_TRUE(zsh.snapshot->entries[0].time);

  auto bash = host.read("~/.bash_history");
  ASSERT_TRUE(bash.snapshot);
  EXPECT_EQ(bash.snapshot->shell, HistoryShell::Bash);
  EXPECT_EQ(commands(bash), (std::vector<std::string>{"exit", "echo one", "echo two"}));
  EXPECT_EQ(bash.snapshot->entries[1].runs, 2u);
  EXPECT_TRUE(bash.snapshot->entries[1].time);

  auto fish = host.read("~/data/fish/fish_history");
  ASSERT_TRUE(fish.snapshot);
  EXPECT_EQ(fish.snapshot->shell, HistoryShell::Fish);
  // Behind them what fish took over from bash's history on its first start.
  const auto fish_commands = commands(fish);
  ASSERT_GE(fish_commands.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(fish_commands.begin(), fish_commands.begin() + 2),
            (std::vector<std::string>{"exit", "echo fish ünï"}));
  EXPECT_TRUE(fish.snapshot->entries[1].time);

  // A file outside the fixed places is never read: the login shell's stands.
  std::ofstream(home / "notes") << "secret\n";
  EXPECT_EQ(host.read("~/notes").snapshot->file, "~/zdot/.zsh_history");
}

TEST(HistoryProbePeer, ALongFileIsReadFromItsEnd) {
  testsupport::TempDir dir("korvane-history");
  const fs::path home = dir.path() / "home";
  fs::create_directories(home / "zdot");
  std::string text;
  for (int i = 0; text.size() < 600000 - 20; ++i) text += "echo " + std::to_string(i) + "\n";
  text += std::string(600000 - text.size() - 1, 'x') + "\n";
  ASSERT_EQ(text.size(), 600000u);
  // Not bash's file: the terminal's login bash cuts that to its HISTFILESIZE.
  std::ofstream(home / "zdot" / ".zsh_history", std::ios::binary) << text;
  HistoryHost host(home, "/usr/bin/zsh");
  ASSERT_TRUE(host.running()) << host.server->log();
  const auto record = host.read(std::nullopt);
  ASSERT_TRUE(record.snapshot) << host.server->log();
  EXPECT_TRUE(record.snapshot->truncated);
  // What stands after the partial first line of the last 524288 bytes.
  const std::string tail = text.substr(text.size() - kHistoryTailBytes);
  const auto first = collapse_repeats(read_zsh(tail.substr(tail.find('\n') + 1)));
  ASSERT_EQ(record.snapshot->entries.size(), first.size());
  EXPECT_EQ(record.snapshot->entries.back().command, first.back().command);
  EXPECT_EQ(record.snapshot->entries.front().command, first.front().command);
}

// What the history's Insert and Run type: a control character of the command (here
// readline's Ctrl-O, operate-and-get-next) no longer runs it on Insert.
TEST(HistoryProbePeer, AnInsertedCommandWaitsForEnterWithOrWithoutBracketedPaste) {
  testsupport::TempDir dir("korvane-history");
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  HistoryHost host(home, "/bin/bash");
  ASSERT_TRUE(host.running()) << host.server->log();
  auto& engine = *host.engine;
  auto screen_has = [&](const std::string& text) {
    return terminal::testing::pump_until(
        engine, [&] { return terminal::testing::all_text(engine).find(text) != std::string::npos; }, 20s);
  };
  ASSERT_TRUE(engine.send_command_text("PS1='ready> '", true, true));
  ASSERT_TRUE(screen_has("ready> "));
  for (const bool bracketed : {true, false}) {
    const std::string tag = bracketed ? "on" : "off";
    if (!bracketed) {
      ASSERT_TRUE(engine.send_command_text("bind 'set enable-bracketed-paste off'", true, true));
    }
    const fs::path inserted = home / ("inserted-" + tag);
    ASSERT_TRUE(
        engine.send_command_text(terminal::typed_command_text("touch " + inserted.string() + "\x0f"), false, true));
    ASSERT_TRUE(screen_has("touch " + inserted.string()));
    // A while in which a command that was run would show: what is tested is that nothing comes.
    std::this_thread::sleep_for(500ms);
    terminal::testing::pump_until(
        engine, [] { return false; }, 200ms);
    EXPECT_FALSE(fs::exists(inserted)) << tag;
    // Run puts its own command in place of what the insert left.
    const fs::path ran = home / ("ran-" + tag);
    ASSERT_TRUE(engine.send_command_text(terminal::typed_command_text("touch " + ran.string()), true, true));
    EXPECT_TRUE(testsupport::wait_until([&] {
      engine.pump();
      return fs::exists(ran);
    })) << terminal::testing::all_text(engine);
    EXPECT_FALSE(fs::exists(inserted)) << tag;
  }
}

}  // namespace
}  // namespace korvane::history
