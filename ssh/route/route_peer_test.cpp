// Routes through jump hosts (and their failures) against real OpenSSH servers.

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "ssh/testing/peer_fixture.h"
#include "ssh/testing/test_client.h"
#include "testsupport/ports.h"
#include "testsupport/proxy_servers.h"
#include "testsupport/slow_resolver.h"

namespace korvane::ssh {
namespace {

using testing::PeerWorld;
using testing::plan_for;
using testing::TestClient;
using testsupport::SshdServer;

// Each server starts on first use and is then shared by the tests of this process, so a test must
// not depend on the server being new.
SshdServer& bastion() {
  static SshdServer server;
  return server;
}
SshdServer& target() {
  static SshdServer server;
  return server;
}
// This one accepts the login but refuses forwarding, so a route through it fails at the channel
// and not before.
SshdServer& closed_bastion() {
  static SshdServer server([] {
    testsupport::SshdOptions o;
    o.extra_config = {"AllowTcpForwarding no"};
    return o;
  }());
  return server;
}

// Accepts whatever is asked; tests that care about the questions look at `client.asked`
// afterwards.
std::optional<PromptAnswer> trust(const ConnectionPrompt&) {
  return PromptAnswer::trust();
}

// The hop has a plan of its own with key login, which tests alter through `hop->plan` to give it
// another route or a bad key.
JumpHop hop(const std::string& name, const SshdServer& server) {
  return JumpHop{JumpHop::Present{name, std::make_unique<ConnectPlan>(plan_for(server, AuthKind::Key))}};
}

// `to` is the final server; the hops lead there in the order given.
ConnectPlan through(std::vector<JumpHop> hops, const SshdServer& to) {
  ConnectPlan plan = plan_for(to, AuthKind::Key);
  plan.route = JumpRoute{std::move(hops)};
  return plan;
}

TEST(JumpRoute, EachHopIsVerifiedAndLoggedIntoAndCarriesTheNextOne) {
  PeerWorld world;
  TestClient client(trust);
  std::vector<JumpHop> hops;
  hops.push_back(hop("bastion", bastion()));
  // Both hops are the same server, so the bastion forwards to itself. The host key accepted at the
  // first pass must be known at the second.
  hops.push_back(hop("inner", bastion()));  // a second hop through the first
  auto r = client.connect(world.request, through(std::move(hops), target()));
  ASSERT_TRUE(r) << r.error().full_text() << bastion().log();
  // One question for the bastion (named), none for the second pass through it,
  // one for the target (unnamed).
  ASSERT_EQ(client.asked.size(), 2u);
  // Questions arrive in route order, since the target is only reached once the hops are logged
  // into.
  const auto& first = std::get<UnknownHostKey>(client.asked[0]);
  EXPECT_EQ(first.port, bastion().port());
  EXPECT_EQ(first.jump_host, "bastion");
  const auto& second = std::get<UnknownHostKey>(client.asked[1]);
  EXPECT_EQ(second.port, target().port());
  EXPECT_FALSE(second.jump_host);

  // The chain lives as long as the session: a second connect over it works too.
  auto again = client.connect(world.request, through(
                                                 [] {
                                                   std::vector<JumpHop> h;
                                                   h.push_back(hop("bastion", bastion()));
                                                   return h;
                                                 }(),
                                                 target()));
  EXPECT_TRUE(again) << again.error().full_text();
}

TEST(JumpRoute, FailuresNameTheHop) {
  // Nothing should be listening on this port, so connecting to it is refused.
  const std::uint16_t nothing = testsupport::free_loopback_port();
  struct Case {
    const char* name;
    // The plan is built when its case runs, so changes made to its hops reach no other case.
    std::function<ConnectPlan()> plan;
    std::string text;
    // When set, the error must also hold an IoError with ECONNREFUSED somewhere beneath the jump
    // host's text.
    bool refused_cause = false;
  };
  const std::vector<Case> cases = {
      {"empty chain", [] { return through({}, target()); }, "no jump hosts to connect through"},
      {"deleted second hop",
       [] {
         std::vector<JumpHop> h;
         h.push_back(hop("a", bastion()));
         // An empty JumpHop counts as deleted. It sits at index 1 between two usable hops and is
         // reported as number 2.
         h.push_back(JumpHop{});
         h.push_back(hop("c", bastion()));
         return through(std::move(h), target());
       },
       "jump host 2 was deleted"},
      {"forwarding not allowed",
       [] {
         std::vector<JumpHop> h;
         // The server answers the channel request with reason 1, which open_jump_channel turns
         // into Prohibited.
         h.push_back(hop("closed", closed_bastion()));
         return through(std::move(h), target());
       },
       "jump host \u201c"
       "closed\u201d couldn't connect to 127.0.0.1:" +
           std::to_string(target().port()) + ": port forwarding not allowed"},
      {"next hop refuses",
       [nothing] {
         std::vector<JumpHop> h;
         h.push_back(hop("bastion", bastion()));
         ConnectPlan p = through(std::move(h), target());
         // Only the final port is changed, so the bastion login succeeds and the forward then
         // fails with reason 2, the one that carries ECONNREFUSED.
         p.port = nothing;
         return p;
       },
       "jump host \u201c"
       "bastion\u201d couldn't connect to 127.0.0.1:" +
           std::to_string(nothing) + ": connection failed",
       true},
      {"hop login refused",
       [] {
         std::vector<JumpHop> h;
         h.push_back(hop("bastion", bastion()));
         // The missing key makes the login fail, not the forward. The outer text is then just the
         // hop's name, with the reason in the cause.
         h[0].hop->plan->key_path = std::filesystem::path("/nonexistent/key");
         return through(std::move(h), target());
       },
       "jump host \u201c"
       "bastion\u201d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    // All host keys are known beforehand, so a case can't fail or stop at a host key question.
    world.trust(bastion());
    world.trust(closed_bastion());
    world.trust(target());
    TestClient client(trust);
    auto r = client.connect(world.request, c.plan());
    ASSERT_FALSE(r);
    // Only the outermost text is compared; the full text is printed to help when it differs.
    EXPECT_EQ(r.error().text(), c.text) << r.error().full_text();
    if (c.refused_cause) {
      const auto* const io_error = r.error().find<IoError>();
      ASSERT_NE(io_error, nullptr);
      EXPECT_EQ(io_error->code, ECONNREFUSED);
    }
  }
}

// Without `user` the plan names no proxy login.
ConnectPlan via_proxy(ProxySettings::Kind kind, std::uint16_t proxy_port, std::optional<std::string> user = {}) {
  ConnectPlan plan = plan_for(target(), AuthKind::Key);
  plan.route = ProxyRoute{ProxySettings{kind, "127.0.0.1", proxy_port, std::move(user)}};
  return plan;
}

TEST(ProxyRoute, HttpAndSocks5ProxiesCarryTheSession) {
  testsupport::HttpProxy http;
  testsupport::HttpProxy http_auth({std::pair<std::string, std::string>{"alice", "s3cret"}, {}});
  testsupport::SocksProxy socks;
  PeerWorld world;
  world.trust(target());
  world.trust(bastion());
  // The saved password is found by user, proxy host and proxy port together, so these must match
  // what the "http with password" plan names.
  ASSERT_TRUE(world.saved->store(keychain::SecretId::proxy("alice", "127.0.0.1", http_auth.port()),
                                 base::SecretString("s3cret")));
  struct Case {
    const char* name;
    ConnectPlan plan;
  };
  std::vector<Case> cases;
  cases.push_back({"http", via_proxy(ProxySettings::Kind::Http, http.port())});
  cases.push_back({"http with password", via_proxy(ProxySettings::Kind::Http, http_auth.port(), "alice")});
  cases.push_back({"socks5", via_proxy(ProxySettings::Kind::Socks5, socks.port())});
  {
    // The first jump host is reached through its own proxy.
    std::vector<JumpHop> h;
    h.push_back(hop("bastion", bastion()));
    // The proxy is set on the hop's plan, not the target's: a jump route takes its way in from the
    // first hop.
    h[0].hop->plan->route = ProxyRoute{ProxySettings{ProxySettings::Kind::Socks5, "127.0.0.1", socks.port(), {}}};
    cases.push_back({"jump host behind socks5", through(std::move(h), target())});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client(trust);
    auto r = client.connect(world.request, c.plan);
    EXPECT_TRUE(r) << r.error().full_text() << "\n" << http.log() << socks.log();
    // Known keys and a saved proxy password leave nothing to ask, even for the proxy that wants a
    // login.
    EXPECT_TRUE(client.asked.empty());
  }
}

TEST(ProxyRoute, ProxyFailuresAreNamed) {
  testsupport::HttpProxy http_auth({std::pair<std::string, std::string>{"alice", "s3cret"}, {}});
  // This proxy allows port 1 only, so it turns down the target's port.
  testsupport::HttpProxy http_one_port({{}, {1}});
  testsupport::SocksProxy socks;
  const std::uint16_t nothing = testsupport::free_loopback_port();
  const std::string target_text = "127.0.0.1:" + std::to_string(target().port());
  struct Case {
    const char* name;
    ConnectPlan plan;
    // `outer` is the error's own text and `inner` that of its direct cause.
    std::string outer;
    std::string inner;
  };
  std::vector<Case> cases;
  cases.push_back({"no proxy listening", via_proxy(ProxySettings::Kind::Http, nothing),
                   "couldn't connect to the proxy at 127.0.0.1:" + std::to_string(nothing), "Connection refused"});
  cases.push_back({"password wanted", via_proxy(ProxySettings::Kind::Http, http_auth.port()), "the proxy",
                   "the proxy requires authentication"});
  // tinyproxy answers a wrong password with 401, which is no 407.
  cases.push_back({"wrong password", via_proxy(ProxySettings::Kind::Http, http_auth.port(), "alice"), "the proxy",
                   "the proxy refused: HTTP/1.0 401 Unauthorized"});
  cases.push_back({"port not allowed", via_proxy(ProxySettings::Kind::Http, http_one_port.port()), "the proxy",
                   "the proxy doesn't allow " + target_text});
  {
    ConnectPlan p = via_proxy(ProxySettings::Kind::Socks5, socks.port());
    // The proxy itself is reachable here; it is the proxy's own connection to the target that gets
    // refused.
    p.port = nothing;
    cases.push_back({"socks target refuses", std::move(p), "the proxy",
                     "the proxy can't reach 127.0.0.1:" + std::to_string(nothing) + ": connection refused"});
  }
  {
    ConnectPlan p = via_proxy(ProxySettings::Kind::Http, http_auth.port());
    // A line break would end the request line and start a header of its own, so such an address
    // must be refused with an error naming it.
    p.address = "127.0.0.1\r\nX-Injected: 1";
    cases.push_back({"unsafe target", std::move(p), "the proxy",
                     "not a host name or address a proxy can be asked for: 127.0.0.1\r\nX-Injected: 1"});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;  // no saved proxy password: "alice" sends an empty one
    world.trust(target());
    TestClient client(trust);
    auto r = client.connect(world.request, c.plan);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.outer) << r.error().full_text();
    // Checked with ASSERT because the cause is dereferenced next.
    ASSERT_NE(r.error().cause(), nullptr);
    // A proxy failure that reads like a network failure keeps the proxy's own value beneath.
    const Error* inner = r.error().cause();
    EXPECT_EQ(inner->text(), c.inner) << r.error().full_text();
  }
}

TEST(DirectRoute, AllAddressesOfANameAreTriedInTurn) {
  // "localhost" gives ::1 first, where nothing listens, then 127.0.0.1.
  PeerWorld world;
  TestClient client(trust);
  ConnectPlan plan = plan_for(target(), AuthKind::Key);
  plan.address = "localhost";
  auto r = client.connect(world.request, plan);
  ASSERT_TRUE(r) << r.error().full_text();
  // One question, although two addresses are tried: the refused one never gets as far as showing a
  // host key.
  ASSERT_EQ(client.asked.size(), 1u);
  // The question shows the name from the plan, not the address that answered.
  EXPECT_EQ(std::get<UnknownHostKey>(client.asked[0]).host, "localhost");

  plan.address = "::1";  // a literal is used as it is
  // The target doesn't listen on ::1, and a literal brings no second address to fall back on, so
  // this must fail.
  auto v6 = client.connect(world.request, plan);
  ASSERT_FALSE(v6);
  EXPECT_EQ(v6.error().text(), "couldn't connect to ::1:" + std::to_string(target().port()));
}

// The lookup is part of the route step: a resolver that answers late ends the step at
// its limit, with an error that names the lookup, and a cancel ends it at once.
TEST(DirectRoute, TheNameLookupCountsTowardsTheRouteStep) {
  Timings quick;
  // Two seconds leave ample room for the 100 ms lookup and end the 30 s one early.
  quick.route_step = std::chrono::seconds(2);
  struct Case {
    int lookup_ms;
    bool cancel;
    std::optional<std::string> expected_error;
  };
  const std::vector<Case> cases = {
      {100, false, std::nullopt},
      {30000, false, "the name lookup of " + testsupport::slow_name(30000) + " timed out"},
      {30000, true, "connection cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lookup_ms);
    PeerWorld world;
    // The cancel case keeps the default timings, so that the cancel and not the 2 s limit ends the
    // lookup.
    TestClient client(trust, c.cancel ? Timings{} : quick);
    ConnectPlan plan = plan_for(target(), AuthKind::Key);
    plan.address = testsupport::slow_name(c.lookup_ms);
    // Counted before connecting, so the canceller waits for this case's lookup and not for one
    // left from an earlier case.
    const int lookups_before = testsupport::slow_lookups_begun();
    // The cancel needs its own thread because connect() blocks this one until it has a result.
    std::thread canceller([&] {
      if (!c.cancel) return;
      EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::slow_lookups_begun() > lookups_before; }));
      client.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    auto r = client.connect(world.request, plan);
    const auto took = std::chrono::steady_clock::now() - started;
    // Joined before any ASSERT can leave the test: destroying a joinable thread ends the program,
    // and the thread uses locals by reference.
    canceller.join();
    if (!c.expected_error) {
      EXPECT_TRUE(r) << r.error().full_text();
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), *c.expected_error);
    // A late resolver must count as a timeout and a cancel must not.
    EXPECT_EQ(is_timeout(r.error()), !c.cancel) << r.error().full_text();
    // Fifteen seconds lies well above the 2 s limit and well below the 30 s lookup, so a slow
    // machine passes but waiting the lookup out does not.
    EXPECT_LT(took, std::chrono::seconds(15)) << "the lookup itself takes 30 s";
  }
}

ConnectPlan via_command(const std::string& command) {
  ConnectPlan plan = plan_for(target(), AuthKind::Key);
  plan.route = ProxyCommandRoute{command};
  return plan;
}

TEST(ProxyCommandRoute, TheCommandCarriesTheSessionAndEndsWithIt) {
  testsupport::TempDir dir;
  const auto pid_file = dir.path() / "pid";
  PeerWorld world;
  world.trust(target());
  world.trust(bastion());
  pid_t pid = 0;
  {
    TestClient client(trust);
    // The shell writes its own process id and then exec replaces it with socat under the same id,
    // so the file names the process that carries the session.
    auto r = client.connect(world.request, via_command("echo $$ > " + pid_file.string() + "; exec socat - TCP:%h:%p"));
    ASSERT_TRUE(r) << r.error().full_text();
    pid = std::stoi(testing::read_text(pid_file));
    // Signal 0 delivers nothing; it only tells whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);
  }
  // The session is gone, and with it the command.
  EXPECT_NE(::kill(pid, 0), 0);

  // The first jump host may be reached through its own command.
  std::vector<JumpHop> h;
  h.push_back(hop("bastion", bastion()));
  // The placeholders stand for the bastion's address and port here, since the command belongs to
  // the hop's plan.
  h[0].hop->plan->route = ProxyCommandRoute{"exec socat - TCP:%h:%p"};
  TestClient client(trust);
  auto r = client.connect(world.request, through(std::move(h), target()));
  EXPECT_TRUE(r) << r.error().full_text();
}

TEST(ProxyCommandRoute, AFailingCommandIsReportedWithItsCodeAndLastLines) {
  PeerWorld world;
  world.trust(target());
  struct Case {
    const char* name;
    ConnectPlan plan;
    std::string text;
  };
  std::vector<Case> cases;
  // Ten lines are written but only the last three are expected in the error, after the exit code.
  cases.push_back({"exit with output", via_command("for i in 1 2 3 4 5 6 7 8 9 10; do echo line $i >&2; done; exit 3"),
                   "the proxy command exited with code 3: line 8\nline 9\nline 10"});
  // Code 0 is still a failure here, because the command ended before a session was set up.
  cases.push_back({"exit quietly", via_command("exit 0"), "the proxy command exited with code 0"});
  {
    ConnectPlan p = via_command("socat - TCP:%h:%p");
    // In a shell the semicolon would start a second command, so the host must be refused before
    // the command runs.
    p.address = "127.0.0.1;touch /tmp/korvane-never";
    cases.push_back({"unsafe host", std::move(p), "%h in the proxy command isn't a plain name"});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestClient client(trust);
    auto r = client.connect(world.request, c.plan);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text) << r.error().full_text();
  }
  // The file would exist had the shell run the `touch` from the host name.
  EXPECT_FALSE(std::filesystem::exists("/tmp/korvane-never"));
}

}  // namespace
}  // namespace korvane::ssh
