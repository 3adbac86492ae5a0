#include "testsupport/sshd.h"

#include <gtest/gtest.h>

#include "testsupport/process.h"

namespace korvane::testsupport {
namespace {

// The fixture itself must give a server that OpenSSH's own client logs in to with the key.
TEST(SshdServer, AcceptsItsClientKey) {
  SshdServer server;
  TempDir home;
  auto r = run({"ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                "UserKnownHostsFile=" + (home.path() / "known_hosts").string(), "-i", server.client_key().string(),
                "-p", std::to_string(server.port()), server.user() + "@127.0.0.1", "echo", "hello-from-sshd"});
  EXPECT_EQ(r.exit_code, 0) << r.output << "\n" << server.log();
  EXPECT_NE(r.output.find("hello-from-sshd"), std::string::npos);
}

std::string remote_echo(const SshdServer& server, const std::string& command) {
  TempDir home;
  auto r = run({"ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                "UserKnownHostsFile=" + (home.path() / "known_hosts").string(), "-i", server.client_key().string(),
                "-p", std::to_string(server.port()), server.user() + "@127.0.0.1", command});
  EXPECT_EQ(r.exit_code, 0) << r.output << "\n" << server.log();
  return r.output;
}

// sshd keeps only the first SetEnv line: a variant's own variables must not cost the sessions
// their own home (the user's start-up files can stall every login).
TEST(SshdServer, SessionsKeepTheFixturesHomeBesideAVariantsVariables) {
  SshdOptions options;
  options.extra_config.push_back("SetEnv PATH=/usr/bin:/bin");
  options.extra_config.push_back("SetEnv KORVANE_MARK=yes");
  SshdServer server(options);
  const std::string out = remote_echo(server, "echo \"$HOME|$PATH|$KORVANE_MARK\"");
  EXPECT_NE(out.find(server.dir().string() + "|/usr/bin:/bin|yes"), std::string::npos) << out;
}

}  // namespace
}  // namespace korvane::testsupport
