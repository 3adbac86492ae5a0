// Folder following's probe and set-up through our SSH transport on a loopback sshd, under
// bash and zsh: what the probe finds, a set-up run twice writing its hook once, and the
// terminal's own shell, started again, reporting each `cd` as its location.
#include "explorer/folder_follow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/read_rest.h"
#include "i18n/lookup.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/testing/session_threads.h"

namespace korvane::explorer {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::read_rest(in);
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct FollowHost {
  FollowHost(const fs::path& home, const std::string& shell) {
    i18n::set_current_locale_value(i18n::Locale::En);
    testsupport::SshdOptions options;
    options.extra_config.push_back("SetEnv HOME=" + home.string() + " SHELL=" + shell);
    server.emplace(std::move(options));
    world.trust(*server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(*server, ssh::AuthKind::Key)));
  }
  ~FollowHost() {
    engine->begin_closing();
    EXPECT_TRUE(terminal::testing::wait_session_threads(*engine, 10s));
  }
  bool running() {
    return terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s);
  }
  std::string run(const std::string& command) {
    auto rx = terminal::request_remote_exec(*engine, command);
    EXPECT_TRUE(rx);
    if (!rx) return {};
    std::optional<terminal::ExecOutcome> got;
    terminal::testing::pump_until(
        *engine, [&] { return (got = terminal::testing::poll_exec_output(*rx)).has_value(); }, 60s);
    const auto* out = got ? std::get_if<terminal::exec_outcome::Output>(&*got) : nullptr;
    EXPECT_NE(out, nullptr);
    return out ? out->text : std::string();
  }
  bool location_is(const fs::path& folder, std::chrono::seconds wait = 20s) {
    return terminal::testing::pump_until(
        *engine, [&] { return engine->shell_location() && engine->shell_location()->path == folder.string(); }, wait);
  }
  // The login shell reads its start-up files while the test goes on, and would read a hook
  // set up before it got to them: the test waits for it to answer first.
  bool login_shell_ready() {
    if (!engine->send_command_text("echo rea''dy", true, true)) return false;
    return terminal::testing::pump_until(
        *engine,
        [&] {
          std::string text;
          for (const auto& cell : engine->visible_content().cells) text += cell.text.empty() ? " " : cell.text;
          return text.find("ready") != std::string::npos;
        },
        30s);
  }
  // A shell that has just started can drop what was typed while its line editor set up the
  // terminal (zsh did on a loaded machine), so a `cd` is typed again until it is reported.
  bool cd_reported(const std::string& line, const fs::path& folder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!engine->send_command_text(line, true, true)) return false;
      if (location_is(folder, 7s)) return true;
    }
    return false;
  }

  std::optional<testsupport::SshdServer> server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
};

TEST(FolderFollowPeer, BashAndZshAreProbedSetUpOnceAndThenReportTheirFolder) {
  struct Case {
    const char* shell;
    FollowShell kind;
    StartupFile file;
  };
  const std::string node = testsupport::run({"uname", "-n"}).output;
  for (const Case& c : {Case{"/bin/bash", FollowShell::Bash, StartupFile::Bashrc},
                        Case{"/usr/bin/zsh", FollowShell::Zsh, StartupFile::Zshrc}}) {
    SCOPED_TRACE(c.shell);
    testsupport::TempDir dir("korvane-follow");
    const fs::path home = fs::canonical(dir.path());
    // A login file that reads .bashrc, as distributions ship it: the hook goes there.
    std::ofstream(home / ".bash_profile") << "[ -f ~/.bashrc ] && . ~/.bashrc\n";
    fs::create_directories(home / "a b" / "ü");
    FollowHost host(home, c.shell);
    ASSERT_TRUE(host.running()) << host.server->log();
    ASSERT_TRUE(host.login_shell_ready());

    auto answer = parse_follow_probe(host.run(follow_probe_command()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->shell, c.kind);
    EXPECT_EQ(answer->file, c.file);
    EXPECT_EQ(answer->host + "\n", node);

    const fs::path startup = home / startup_file_name(c.file);
    EXPECT_EQ(terminal::install_answer_error(host.run(follow_install_script(c.kind, c.file))), std::nullopt);
    const std::string written = file_text(startup);
    EXPECT_EQ(count_of(written, std::string(kFollowMarker)), 2u) << "its opening and closing lines";
    EXPECT_EQ(terminal::install_answer_error(host.run(follow_install_script(c.kind, c.file))), std::nullopt);
    EXPECT_EQ(file_text(startup), written) << "a second set-up changes nothing";
    answer = parse_follow_probe(host.run(follow_probe_command()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->shell, FollowShell::None) << "set up now";

    // The terminal's shell, started again as the user's shell, reports where it goes.
    EXPECT_FALSE(host.engine->shell_location()) << "the login shell read no hook";
    ASSERT_TRUE(host.engine->send_command_text(std::string("exec ") + c.shell, true, true));
    ASSERT_TRUE(host.cd_reported("cd ~", home))
        << host.engine->shell_location().value_or(terminal::ShellLocation{}).path;
    ASSERT_TRUE(host.cd_reported("cd 'a b/ü'", home / "a b" / "ü"));
    ASSERT_TRUE(host.engine->shell_location()->host);
    EXPECT_TRUE(same_follow_host(*host.engine->shell_location()->host, answer->host));
  }
}

// The set-up reports the shell's own error when the file cannot be written.
TEST(FolderFollowPeer, ASetUpThatCannotWriteSaysWhy) {
  testsupport::TempDir dir("korvane-follow");
  const fs::path home = fs::canonical(dir.path());
  fs::create_directories(home / ".zshrc");  // a folder where the file should be
  FollowHost host(home, "/usr/bin/zsh");
  ASSERT_TRUE(host.running()) << host.server->log();
  const auto error =
      terminal::install_answer_error(host.run(follow_install_script(FollowShell::Zsh, StartupFile::Zshrc)));
  ASSERT_TRUE(error);
  EXPECT_NE(error->find(".zshrc"), std::string::npos) << *error;
}

}  // namespace
}  // namespace korvane::explorer
