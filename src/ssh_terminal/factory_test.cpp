#include <gtest/gtest.h>

#include "ssh_terminal/worker.h"

namespace korvane::ssh_terminal {
namespace {

// The folder of a duplicated tab is the last line of its first session only: a reconnect
// types the host's login lines alone.
TEST(SshTransportFactory, AFirstSessionLineComesOnceAfterTheLoginLines) {
  ssh::ConnectPlan plan;
  plan.address = "127.0.0.1";
  SshTransportFactory factory({}, std::move(plan), {"cd /", "echo hi"});
  factory.add_first_session_line("cd -- '/srv/data'");
  EXPECT_EQ(factory.login_commands(), (std::vector<std::string>{"cd /", "echo hi", "cd -- '/srv/data'"}));
  (void)factory.make_transport();
  EXPECT_EQ(factory.login_commands(), (std::vector<std::string>{"cd /", "echo hi"}));
  (void)factory.make_transport();
  EXPECT_EQ(factory.login_commands(), (std::vector<std::string>{"cd /", "echo hi"}));
}

}  // namespace
}  // namespace korvane::ssh_terminal
