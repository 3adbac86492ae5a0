// The workspace's tester: each kind of host reaches its own check, and a test's
// host-key question goes to that test's caller.

#include <gtest/gtest.h>

#include <filesystem>

#include "serial/testing/pty_pair.h"
#include "ssh/testing/remote_peer_fixture.h"
#include "ssh_terminal/tester.h"
#include "testsupport/ports.h"

namespace korvane::ssh_terminal {
namespace {

using ssh::testing::PeerWorld;
using ssh::testing::plan_for;
using ssh::testing::remote_server;

// Sets no host-key question here: the tester puts in the one given with each call.
std::shared_ptr<ConnectionTester> tester_for(const PeerWorld& world) {
  ssh::TesterContext c;
  c.request = world.request;
  c.saved_secrets = world.saved;
  return make_connection_tester(std::move(c));
}

TEST(WorkspaceTester, SerialPortOpensOrSaysWhy) {
  PeerWorld world;
  serial::testing::PtyPair line;
  auto tester = tester_for(world);
  EXPECT_TRUE(tester->check_serial_port(line.port(), {}));
  const auto missing = tester->check_serial_port((line.dir().path() / "no-such-port").string(), {});
  // Stops the test here if the open succeeded, since error() below may be read only on a failure.
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

TEST(WorkspaceTester, EachTestAsksItsOwnCallerAboutTheHostKey) {
  PeerWorld world;  // trusts nothing yet
  auto tester = tester_for(world);
  int asked = 0;
  // The lambda counts the call, then refuses through the comma's right-hand value. It may capture
  // the local by reference because full_test returns only once the test has ended.
  const auto refused = tester->full_test(ssh::ConnectionTestRequest{plan_for(remote_server(), ssh::AuthKind::Key)},
                                         [&](const ssh::UnknownHostKey&) { return ++asked, false; });
  EXPECT_FALSE(refused);
  EXPECT_EQ(asked, 1);
  // Same tester and world as the refused run, but this question accepts and leaves the counter
  // alone.
  const auto trusted = tester->full_test(ssh::ConnectionTestRequest{plan_for(remote_server(), ssh::AuthKind::Key)},
                                         [](const ssh::UnknownHostKey&) { return true; });
  EXPECT_TRUE(trusted) << trusted.error();
  // Still 1: a tester that had kept the first caller's question would have raised it to 2.
  EXPECT_EQ(asked, 1);
}

TEST(WorkspaceTester, QuickCheckOfAClosedPortFails) {
  PeerWorld world;
  ssh::ReachabilityRequest target{"127.0.0.1", testsupport::free_loopback_port(), {}, {}};
  // The temporary tester lives until the end of this full expression, so it outlasts the blocking
  // check. The question is left empty, as the check is expected to fail.
  const auto outcome = tester_for(world)->quick_check(std::move(target), {});
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().empty());
}

}  // namespace
}  // namespace korvane::ssh_terminal
