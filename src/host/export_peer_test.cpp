// The exported SSH config as OpenSSH itself reads it: `ssh -G` resolves every block, and a
// host behind a jump host logs in through a second loopback sshd with the exported file only.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/export.h"
#include "hosts/data/store_ops.h"
#include "testsupport/process.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"

namespace korvane::host {
namespace {

hosts::Id key_credential(hosts::HostData& d, const std::string& user, const std::filesystem::path& key) {
  return hosts::add_credential(
      d, *hosts::normalize_credential({user + " key", user, key.string(), hosts::CredentialKind::Key}));
}

hosts::Id add_ssh(hosts::HostData& d, std::string name, std::string address, std::uint16_t port, std::string user,
                  std::optional<hosts::Id> credential, hosts::Route route = hosts::RouteDirect{}) {
  hosts::HostInput in;
  in.name = std::move(name);
  in.address = std::move(address);
  in.port = port;
  in.username = std::move(user);
  in.credential_id = credential;
  in.route = std::move(route);
  return *hosts::add_host(d, in);
}

// `ssh -G` for one alias, as key → value.
std::map<std::string, std::string> resolved(const std::filesystem::path& config, const std::string& alias) {
  const auto run = testsupport::run({"ssh", "-G", "-F", config.string(), alias});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::map<std::string, std::string> out;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space != std::string::npos) out.emplace(line.substr(0, space), line.substr(space + 1));
  }
  return out;
}

TEST(SshConfigExportPeer, OpenSshReadsEveryBlockAndLogsInThroughTheJumpHost) {
  testsupport::SshdServer jump_server;
  testsupport::SshdServer web_server;
  testsupport::TempDir dir("korvane-export");
  // A key path with a space and a percent sign, which OpenSSH reads only when written as
  // "%%" inside quotes.
  const std::filesystem::path odd_key = dir.path() / "my key%1";
  std::filesystem::copy_file(web_server.client_key(), odd_key);
  std::filesystem::permissions(odd_key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id bastion = add_ssh(d, "bastion", "127.0.0.1", jump_server.port(), jump_server.user(),
                                    key_credential(d, jump_server.user(), jump_server.client_key()));
  add_ssh(d, "web", "127.0.0.1", web_server.port(), web_server.user(), key_credential(d, web_server.user(), odd_key),
          hosts::RouteJump{{bastion}});
  add_ssh(d, "web", "db.example", 22, "", std::nullopt, hosts::RouteProxyCommand{"nc %h %p"});
  add_ssh(d, "Web 1", "10.0.0.5", 2222, "deploy", std::nullopt);

  const auto exported = export_ssh_config(d, std::nullopt, "2026-12-27");
  ASSERT_EQ(exported.written, 4u);
  // The test's own settings go after the export, where they only fill in what it left open.
  const std::filesystem::path config =
      dir.write("config",
                exported.text +
                    "\nHost *\n  BatchMode yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                    "  IdentitiesOnly yes\n  LogLevel ERROR\n",
                0600);

  struct Expect {
    std::string alias, hostname, port, user, extra_key, extra_value;
  };
  const std::vector<Expect> cases = {
      {"bastion", "127.0.0.1", std::to_string(jump_server.port()), jump_server.user(), "identityfile",
       jump_server.client_key().string()},
      {"web", "127.0.0.1", std::to_string(web_server.port()), web_server.user(), "proxyjump", "bastion"},
      {"web-2", "db.example", "22", "", "proxycommand", "nc %h %p"},
      {"Web-1", "10.0.0.5", "2222", "deploy", "hostname", "10.0.0.5"},
  };
  for (const Expect& c : cases) {
    auto got = resolved(config, c.alias);
    EXPECT_EQ(got["hostname"], c.hostname) << c.alias;
    EXPECT_EQ(got["port"], c.port) << c.alias;
    if (!c.user.empty()) {
      EXPECT_EQ(got["user"], c.user) << c.alias;
    }
    EXPECT_EQ(got[c.extra_key], c.extra_value) << c.alias << "\n" << exported.text;
  }
  // -G shows the value before expansion; the login below is what reads "%%" as "%".
  EXPECT_EQ(resolved(config, "web")["identityfile"], (dir.path() / "my key%%1").string());

  const auto login = testsupport::run({"ssh", "-F", config.string(), "-o", "BatchMode=yes", "web", "true"});
  EXPECT_EQ(login.exit_code, 0) << login.output << "\n" << exported.text << "\n" << web_server.log();
}

}  // namespace
}  // namespace korvane::host
