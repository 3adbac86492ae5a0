// The services script and the unit commands through our SSH transport on a loopback sshd.
// This machine runs no systemd manager, so the script takes its no-systemd branch as is;
// for the systemd branch a ForceCommand wrapper gives the session a private
// /run/systemd/system and puts systemctl and journalctl stand-ins first on PATH, which log
// their arguments and replay fixtures in systemd 252's output format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "i18n/lookup.h"
#include "services/linux.h"
#include "ssh/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::services {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct SshHost {
  explicit SshHost(testsupport::SshdOptions options) : server(std::move(options)) {
    i18n::set_current_locale_value(i18n::Locale::En);
    world.trust(server);
    engine = std::make_unique<terminal::TerminalEngine>(std::make_shared<ssh_terminal::SshTransportFactory>(
        world.request, ssh::testing::plan_for(server, ssh::AuthKind::Key)));
    EXPECT_TRUE(terminal::testing::pump_until(
        *engine, [&] { return engine->lifecycle().state == terminal::LifecycleState::Running; }, 60s));
  }
  ~SshHost() {
    engine->begin_closing();
    EXPECT_TRUE(engine->wait_session_threads(10s));
  }
  std::string output_of(const std::string& command) {
    auto rx = terminal::request_remote_exec(*engine, command);
    EXPECT_TRUE(rx);
    if (!rx) return {};
    std::optional<terminal::ExecOutcome> got;
    terminal::testing::pump_until(
        *engine, [&] { return (got = terminal::poll_exec_output(*rx)).has_value(); }, 60s);
    auto* out = got ? std::get_if<terminal::exec_outcome::Output>(&*got) : nullptr;
    const auto* error = got ? std::get_if<terminal::exec_outcome::Error>(&*got) : nullptr;
    EXPECT_TRUE(out) << command << "\n" << (error ? error->text : "no answer") << "\n" << server.log();
    return out ? out->text : std::string();
  }

  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  std::unique_ptr<terminal::TerminalEngine> engine;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class NoSystemd : public ::testing::TestWithParam<const char*> {};

TEST_P(NoSystemd, TheScriptSaysSo) {
  testsupport::TempDir dir("korvane-services");
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(*testsupport::find_program(GetParam()), dir.path() / "bin" / "sh");
  testsupport::SshdOptions options;
  options.extra_config.push_back("SetEnv PATH=" + (dir.path() / "bin").string() + ":/usr/bin:/bin");
  SshHost host(std::move(options));
  const auto read = parse_services_probe(host.output_of(services_script()));
  ASSERT_TRUE(std::holds_alternative<ServicesUnsupported>(read));
  EXPECT_EQ(unsupported_text(std::get<ServicesUnsupported>(read)),
            "This host doesn’t use systemd, so its services can’t be managed yet.");
}

INSTANTIATE_TEST_SUITE_P(Shells, NoSystemd, ::testing::Values("dash", "bash", "busybox"));

// Written from systemd 252's format: a unit file listing row is "name state preset",
// a loaded-unit row "name load active sub description".
constexpr std::string_view kListUnitFiles =
    "getty@.service enabled enabled\n"
    "ssh.service enabled enabled\n"
    "nginx.service enabled enabled\n"
    "ssh.socket disabled enabled\n";

constexpr std::string_view kListUnits =
    "nginx.service loaded active running A high performance web server\n"
    "getty@tty1.service loaded active running Getty on tty1\n"
    "gone.service not-found inactive dead gone.service\n"
    "crashed.service not-found failed failed crashed.service\n";

// Written from the format of `systemctl show`: one block per name, in argument order.
constexpr std::string_view kShowList =
    "Id=getty@tty1.service\nDescription=Getty on tty1\nActiveState=active\nUnitFileState=[not set]\n"
    "FragmentPath=/lib/systemd/system/getty@.service\nLoadState=loaded\n\n"
    "Id=nginx.service\nDescription=A high performance web server\nActiveState=active\nUnitFileState=enabled\n"
    "FragmentPath=/etc/systemd/system/nginx.service\nLoadState=loaded\n\n"
    "Warning: The unit file of nginx.service changed on disk.\n"
    "Id=nginx.service\nDescription=A high performance web server\nActiveState=active\nUnitFileState=enabled\n"
    "FragmentPath=/etc/systemd/system/nginx.service\nLoadState=loaded\n\n"
    "Id=gone.service\nDescription=gone.service\nActiveState=inactive\nUnitFileState=\nFragmentPath=\n"
    "LoadState=not-found\n\n"
    "Id=crashed.service\nDescription=crashed.service\nActiveState=failed\nUnitFileState=\nFragmentPath=\n"
    "LoadState=not-found\n";

constexpr std::string_view kShowStatus =
    "Id=nginx.service\nDescription=A high performance web server\nLoadState=loaded\nActiveState=active\n"
    "SubState=running\nUnitFileState=enabled\nFragmentPath=/etc/systemd/system/nginx.service\nMainPID=812\n"
    "MemoryCurrent=18446744073709551615\nTasksCurrent=3\nNRestarts=0\nExecMainStatus=0\n"
    "ActiveEnterTimestamp=Sat 2026-12-26 10:00:01 UTC\nInactiveEnterTimestamp=[not set]\n";

// A host with systemd as far as the script can tell; `user` runs the session's commands.
class ShimmedSystemd {
 public:
  explicit ShimmedSystemd(const std::string& user = "root", bool with_sudo_path = true) {
    fs::permissions(dir_.path(), fs::perms::all);
    dir_.write("fixtures/list-unit-files", kListUnitFiles);
    dir_.write("fixtures/list-units", kListUnits);
    dir_.write("fixtures/show-list", kShowList);
    dir_.write("fixtures/show-status", kShowStatus);
    dir_.write("log", "", 0666);
    const std::string fixtures = (dir_.path() / "fixtures").string();
    dir_.write("shims/systemctl",
               "#!/bin/sh\n"
               "echo \"systemctl $*\" >> " +
                   log().string() +
                   "\n"
                   "case $1 in\n"
                   "  --version) exec /usr/bin/systemctl \"$@\";;\n"
                   "  list-unit-files) cat " +
                   fixtures +
                   "/list-unit-files;;\n"
                   "  list-units) cat " +
                   fixtures +
                   "/list-units;;\n"
                   "  is-system-running) echo degraded;;\n"
                   "  show) case \"$*\" in (*SubState*) cat " +
                   fixtures +
                   "/show-status;;"
                   " (*) cat " +
                   fixtures +
                   "/show-list;; esac;;\n"
                   "  stop) echo \"Failed to stop $3: Unit $3 not loaded.\" >&2; exit 5;;\n"
                   "  *) exit 0;;\n"
                   "esac\n",
               0755);
    dir_.write("shims/journalctl",
               "#!/bin/sh\necho \"journalctl $*\" >> " + log().string() + "\nexec /usr/bin/journalctl \"$@\"\n", 0755);
    // Shims first; /usr/bin (where sudo would be) only when asked for.
    const std::string path = (dir_.path() / "shims").string() + (with_sudo_path ? ":/usr/bin:/bin" : ":/bin");
    const std::string run_as =
        user == "root" ? "" : "setpriv --reuid=" + user + " --regid=nogroup --clear-groups --reset-env ";
    dir_.write("wrapper",
               "#!/bin/sh\n"
               // The terminal's own shell session.
               "test -n \"$SSH_ORIGINAL_COMMAND\" || exec /bin/sh\n"
               "exec unshare -m /bin/sh -c 'mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && "
               "exec " +
                   run_as + "/usr/bin/env PATH=" + path + " /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"'\n",
               0755);
  }
  testsupport::SshdOptions options() const {
    testsupport::SshdOptions options;
    options.extra_config.push_back("ForceCommand " + (dir_.path() / "wrapper").string());
    return options;
  }
  fs::path log() const { return dir_.path() / "log"; }

 private:
  testsupport::TempDir dir_{"korvane-systemd"};
};

TEST(ShimmedSystemd, TheListIsReadFromBothListings) {
  ShimmedSystemd systemd;
  SshHost host(systemd.options());
  const auto read = parse_services_probe(host.output_of(services_script()));
  ASSERT_TRUE(std::holds_alternative<ServiceSnapshot>(read)) << read_file(systemd.log());
  const auto& snapshot = std::get<ServiceSnapshot>(read);
  EXPECT_EQ(snapshot.version, "systemd 252");
  EXPECT_EQ(snapshot.system_state, "degraded");
  std::vector<std::string> ids;
  for (const auto& unit : snapshot.units) ids.push_back(unit.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"crashed.service", "getty@tty1.service", "nginx.service"}));
  EXPECT_TRUE(snapshot.units[2].custom);

  // Unit files first, then the loaded units, each name as it came; no template.
  const std::string log = read_file(systemd.log());
  EXPECT_NE(log.find("systemctl show -p Id -p Description -p ActiveState -p UnitFileState -p FragmentPath -p "
                     "LoadState -- ssh.service nginx.service nginx.service getty@tty1.service gone.service "
                     "crashed.service\n"),
            std::string::npos)
      << log;
}

TEST(ShimmedSystemd, StatusJournalAndCommandsAsRoot) {
  ShimmedSystemd systemd;
  SshHost host(systemd.options());
  const auto status = parse_service_status(host.output_of(*status_command("nginx.service")));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->main_pid, 812U);
  EXPECT_EQ(status->memory_current, std::nullopt);
  EXPECT_EQ(status->inactive_enter_timestamp, std::nullopt);

  // The real journalctl, with no journal on this machine, says so as journal text.
  const std::string journal = host.output_of(*journal_command("x\\x2dy@a.service"));
  EXPECT_NE(journal.find("No journal files were found."), std::string::npos) << journal;

  EXPECT_EQ(service_command_error(host.output_of(*service_command_line("nginx.service", ServiceCommand::Restart))),
            std::nullopt);
  EXPECT_EQ(service_command_error(host.output_of(*service_command_line("nginx.service", ServiceCommand::Stop))),
            "Failed to stop nginx.service: Unit nginx.service not loaded.");

  const std::string log = read_file(systemd.log());
  EXPECT_NE(log.find("journalctl -u x\\x2dy@a.service -n 200 --no-pager\n"), std::string::npos) << log;
  EXPECT_NE(log.find("systemctl restart -- nginx.service\n"), std::string::npos) << log;
}

TEST(ShimmedSystemd, ANonRootUserWithoutSudoIsToldToLogInAsRoot) {
  ShimmedSystemd systemd("nobody", false);
  SshHost host(systemd.options());
  EXPECT_EQ(service_command_error(host.output_of(*service_command_line("nginx.service", ServiceCommand::Start))),
            "Needs root: this host has no sudo, so log in as root");
  // The journal falls back to the login user's own reading.
  EXPECT_NE(host.output_of(*journal_command("nginx.service")).find("No journal files were found."), std::string::npos);
}

}  // namespace
}  // namespace korvane::services
