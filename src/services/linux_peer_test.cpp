// The services script and the unit commands through our SSH transport on a loopback sshd.
// This machine runs no systemd manager, so the script takes its no-systemd branch as is;
// the systemd branch runs against ShimmedSystemd.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "i18n/lookup.h"
#include "services/linux.h"
#include "ssh/testing/peer_fixture.h"
#include "ssh_terminal/worker.h"
#include "terminal/engine.h"
#include "terminal/remote_exec.h"
#include "terminal/testing/test_transport.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "services/testing/shimmed_systemd.h"
#include "tool_panel/testing/ssh_host.h"

namespace korvane::services {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::read_file;
using testing::ShimmedSystemd;

using tool_panel::testing::SshHost;

// The parameter names the program that plays sh on the host, so the script's no-systemd branch is
// run once by each shell.
class NoSystemd : public ::testing::TestWithParam<const char*> {};

TEST_P(NoSystemd, TheScriptSaysSo) {
  // Declared before the host, so the directory is removed only after the host object is destroyed.
  testsupport::TempDir dir("korvane-services");
  fs::create_directories(dir.path() / "bin");
  // The link has to be called sh: busybox picks its applet from the name it is started by. The
  // shell must be installed here, since the search result is dereferenced unchecked.
  fs::create_symlink(*testsupport::find_program(GetParam()), dir.path() / "bin" / "sh");
  testsupport::SshdOptions options;
  // The directory with the link comes first, so a bare "sh" finds it before the system's own; the
  // other two directories keep ordinary tools such as uname reachable.
  options.extra_config.push_back("SetEnv PATH=" + (dir.path() / "bin").string() + ":/usr/bin:/bin");
  SshHost host(std::move(options));
  const auto read = parse_services_probe(host.output_of(services_script()));
  // A fatal check, because std::get on the other alternative would throw.
  ASSERT_TRUE(std::holds_alternative<ServicesUnsupported>(read));
  // This wording is the one for a host whose uname said Linux; an empty name gives another text,
  // so the match also shows that the name got through.
  EXPECT_EQ(unsupported_text(std::get<ServicesUnsupported>(read)),
            "This host doesn’t use systemd, so its services can’t be managed yet.");
}

INSTANTIATE_TEST_SUITE_P(Shells, NoSystemd, ::testing::Values("dash", "bash", "busybox"));

TEST(ShimmedSystemd, TheListIsReadFromBothListings) {
  ShimmedSystemd systemd;
  // Built from the shim's options and declared after it, so it is destroyed first.
  SshHost host(systemd.options());
  const auto read = parse_services_probe(host.output_of(services_script()));
  ASSERT_TRUE(std::holds_alternative<ServiceSnapshot>(read)) << read_file(systemd.log());
  const auto& snapshot = std::get<ServiceSnapshot>(read);
  EXPECT_EQ(snapshot.version, "systemd 252");
  EXPECT_EQ(snapshot.system_state, "degraded");
  std::vector<std::string> ids;
  for (const auto& unit : snapshot.units) ids.push_back(unit.id);
  // Six names are asked for and three units remain: nginx.service, named twice, appears once,
  // while ssh.service and gone.service yield no unit. The order is that of sort_units, not of the
  // request.
  EXPECT_EQ(ids, (std::vector<std::string>{"crashed.service", "getty@tty1.service", "nginx.service"}));
  EXPECT_TRUE(snapshot.units[2].custom);

  // Unit files first, then the loaded units, each name as it came; no template.
  const std::string log = read_file(systemd.log());
  // The script leaves the repeated nginx.service in; folding duplicates is left to the parser. The
  // "--" ends the options, so what follows can only be read as unit names.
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
  // The pid comes from the shim's answer, not from a real process.
  EXPECT_EQ(status->main_pid, 812U);
  EXPECT_EQ(status->memory_current, std::nullopt);
  EXPECT_EQ(status->inactive_enter_timestamp, std::nullopt);

  // The real journalctl, with no journal on this machine, says so as journal text.
  const std::string journal = host.output_of(*journal_command("x\\x2dy@a.service"));
  // The name holds a single backslash, as in systemd's \x2d escape. Inside double quotes sh leaves
  // a backslash before "x" alone, and the log check further down shows that it arrived unchanged.
  EXPECT_NE(journal.find("No journal files were found."), std::string::npos) << journal;

  EXPECT_EQ(service_command_error(host.output_of(*service_command_line("nginx.service", ServiceCommand::Restart))),
            std::nullopt);
  // The stop fails in the shim, and the text that systemctl printed becomes the message without
  // its status line.
  EXPECT_EQ(service_command_error(host.output_of(*service_command_line("nginx.service", ServiceCommand::Stop))),
            "Failed to stop nginx.service: Unit nginx.service not loaded.");

  const std::string log = read_file(systemd.log());
  EXPECT_NE(log.find("journalctl -u x\\x2dy@a.service -n 200 --no-pager\n"), std::string::npos) << log;
  EXPECT_NE(log.find("systemctl restart -- nginx.service\n"), std::string::npos) << log;
}

TEST(ShimmedSystemd, ANonRootUserWithoutSudoIsToldToLogInAsRoot) {
  ShimmedSystemd systemd("nobody", false);
  SshHost host(systemd.options());
  // With a user id other than 0 the command line takes its "sudo -n" branch. The shell then
  // reports sudo as not found, and that is turned into this advice instead of being shown raw.
  EXPECT_EQ(service_command_error(host.output_of(*service_command_line("nginx.service", ServiceCommand::Start))),
            "Needs root: this host has no sudo, so log in as root");
  // The journal falls back to the login user's own reading.
  EXPECT_NE(host.output_of(*journal_command("nginx.service")).find("No journal files were found."), std::string::npos);
}

}  // namespace
}  // namespace korvane::services
