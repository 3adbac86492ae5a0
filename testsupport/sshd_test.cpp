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

}  // namespace
}  // namespace korvane::testsupport
