// Remote commands on a connection of their own against a real sshd.

#include "ssh/exec.h"

#include <gtest/gtest.h>

#include "ssh/peer_fixture.h"

namespace korvane::ssh {
namespace {

using testing::PeerWorld;
using testing::plan_for;
using testsupport::SshdServer;

// Constructed on the first call and shared from then on, so a test that changes a server, such as
// its host key, needs one of its own.
SshdServer& server() {
  static SshdServer s;
  return s;
}

// Gathers both streams separately. The sink holds a pointer to this object, so the object has to
// stay in place until the command has ended.
struct Collected {
  std::string out, err;
  OutputSink sink() {
    return [this](bool is_stderr, std::string_view bytes) {
      (is_stderr ? err : out).append(bytes);
      // True asks for more output; a sink that returns false ends the run as Aborted.
      return true;
    };
  }
};

// The result is a variant: an exit status as a number, or a signal name as text when a signal
// ended the command.
TEST(RemoteCommand, OutputStreamsAndTheExitReport) {
  PeerWorld world;
  world.trust(server());
  const auto plan = plan_for(server(), AuthKind::Key);
  {
    Collected c;
    auto r = run_remote_command_blocking(world.request, plan, "echo out; echo err >&2; exit 7", c.sink());
    ASSERT_TRUE(r) << r.error().error.full_text();
    EXPECT_EQ(std::get<std::uint32_t>(*r), 7u);
    EXPECT_EQ(c.out, "out\n");
    EXPECT_EQ(c.err, "err\n");
  }
  {
    Collected c;
    auto r = run_remote_command_blocking(world.request, plan, "echo only-err >&2", c.sink());
    ASSERT_TRUE(r);
    EXPECT_EQ(std::get<std::uint32_t>(*r), 0u);
    EXPECT_TRUE(c.out.empty());
    EXPECT_EQ(c.err, "only-err\n");
  }
  {
    Collected c;
    // $$ is the shell's own process id, so the shell ends itself by signal and there is no exit
    // status to report.
    auto r = run_remote_command_blocking(world.request, plan, "kill -TERM $$", c.sink());
    ASSERT_TRUE(r) << r.error().error.full_text();
    EXPECT_EQ(std::get<std::string>(*r), "TERM");
  }
  {
    auto r = run_remote_command_blocking(world.request, plan, "echo x", [](bool, std::string_view) { return false; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ExecFailureKind::Aborted);
    EXPECT_EQ(r.error().error.text(), "nothing read the output, so the command was abandoned");
  }
  EXPECT_EQ(signal_text("XCPU"), "unknown signal XCPU");
}

// The command would succeed on its own, so each failure comes from the host key or the login
// before it.
TEST(RemoteCommand, NobodyIsAskedAndTheFailureSaysWhy) {
  SshdServer changed;
  SshdServer password_only([] {
    testsupport::SshdOptions o;
    o.extra_config = {"PubkeyAuthentication no"};
    o.password_authentication = true;
    return o;
  }());
  struct Case {
    const char* name;
    std::function<void(PeerWorld&)> prepare;
    ConnectPlan plan;
    ExecFailureKind kind;
    std::string text;
  };
  std::vector<Case> cases;
  const auto endpoint = [](const SshdServer& s) { return s.user() + "@127.0.0.1:" + std::to_string(s.port()); };
  cases.push_back({"unknown host key", [](PeerWorld&) {}, plan_for(server(), AuthKind::Key),
                   ExecFailureKind::HostKeyUnknown, "the host key of " + endpoint(server()) + " isn't trusted yet"});
  // The old key has to be trusted before it is replaced; the other way round the saved entry would
  // match and the login would go ahead.
  cases.push_back({"changed host key",
                   [&](PeerWorld& w) {
                     w.trust(changed);
                     changed.replace_host_key();
                   },
                   plan_for(changed, AuthKind::Key), ExecFailureKind::HostKeyChanged,
                   "the host key of " + endpoint(changed) + " doesn't match the saved one"});
  cases.push_back({"password not saved", [&](PeerWorld& w) { w.trust(password_only); },
                   plan_for(password_only, AuthKind::Password), ExecFailureKind::NeedsUser, "no password entered"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    c.prepare(world);
    // Taken after prepare and before the run, so the later comparison shows only what the run did:
    // a failed login must neither create nor alter known_hosts.
    const bool had_file = std::filesystem::exists(world.known_hosts());
    const std::string before = had_file ? testing::read_text(world.known_hosts()) : "";
    Collected out;
    auto r = run_remote_command_blocking(world.request, c.plan, "true", out.sink());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().error.text(), c.text) << r.error().error.full_text();
    EXPECT_EQ(std::filesystem::exists(world.known_hosts()), had_file);
    if (had_file) {
      EXPECT_EQ(testing::read_text(world.known_hosts()), before);
    }
  }
}

}  // namespace
}  // namespace korvane::ssh
