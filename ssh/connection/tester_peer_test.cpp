// The connection tester's outcomes against a real OpenSSH server.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/secure.h"
#include "keychain/secret_id.h"
#include "ssh/testing/remote_peer_fixture.h"
#include "ssh/connection/tester.h"
#include "testsupport/ports.h"
#include "testsupport/proxy_servers.h"
#include "testsupport/slow_resolver.h"

namespace korvane::ssh {
namespace {

using testing::PeerWorld;
using testing::plan_for;
using testing::remote_server;

// The context shares the world's secret store and takes over its connection request, so whatever a
// case saved or trusted in that world beforehand is what the run reads. Limits and texts keep
// their defaults; a test that needs a shorter limit changes the returned context.
TesterContext context_for(const PeerWorld& world, std::function<bool(const UnknownHostKey&)> trust) {
  TesterContext c;
  c.request = world.request;
  c.saved_secrets = world.saved;
  c.trust_host_key = std::move(trust);
  return c;
}

// Runs the job on a thread of its own, off the caller's, as the host dialog does.
TestOutcome run_test(ConnectionTestJob job, TesterContext context) {
  // The new thread uses the job, the context and this slot by reference, so the join must come
  // before the return: it keeps all three alive while the test runs and makes the stored outcome
  // visible here.
  std::optional<TestOutcome> outcome;
  std::thread([&] { outcome = run_connection_test_blocking(std::move(job), context); }).join();
  return std::move(*outcome);
}

// Folds both results into one string, so a table needs a single expected value. The error is read
// only on failure, since an outcome that holds success has none.
std::string text(const TestOutcome& o) {
  return o ? "success" : o.error();
}

// The cases share one server, but each gets a world of its own, so a key trusted or a secret saved
// by one case can't help the next.
TEST(ConnectionTester, FullTestOutcomes) {
  // The port as text is searched for in the known hosts file below, to tell whether an entry for
  // this server is there.
  const auto port = std::to_string(remote_server().port());
  const std::uint16_t closed_port = testsupport::free_loopback_port();
  struct Case {
    const char* name;
    std::function<void(PeerWorld&)> prepare;
    // A function rather than a finished request: the list of cases is copied into the vector,
    // while a plan can own jump host plans through unique_ptr. Building the request when the case
    // runs avoids copying one.
    std::function<ConnectionTestRequest()> request;
    // The answer given if the question comes up. The changed-key case answers yes and expects no
    // question, which shows that consent can't override a mismatch.
    bool trust_answer;
    std::string outcome;
    int trust_questions;
    // Whether the server's port must appear in the known hosts file afterwards. It's false only
    // where the key was declined or no connection came about; the changed-key case keeps true
    // because its wrong entry is still there.
    bool key_on_file = true;
  };
  auto key_test = [] { return ConnectionTestRequest{plan_for(remote_server(), AuthKind::Key)}; };
  // Used by the two cases that differ only in the saved passphrase. The form's passphrase stays
  // nullopt, so the saved one is what gets tried.
  auto encrypted = [] {
    ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
    r.plan.key_path = testing::encrypted_key();
    return r;
  };
  auto none = [](PeerWorld&) {};
  // With the server's key already on file no question is due. These cases also answer false, so a
  // question asked by mistake would change the outcome as well as the count.
  auto known = [](PeerWorld& w) { w.trust(remote_server()); };
  const std::vector<Case> cases = {
      {"known key", known, key_test, false, "success", 0},
      {"unknown key trusted", none, key_test, true, "success", 1},
      {"unknown key declined", none, key_test, false, "The host key wasn\u2019t trusted", 1, false},
      {"changed key is blocked without asking", [](PeerWorld& w) { testing::trust_wrong_key(w, remote_server()); },
       key_test, true,
       "The host key doesn\u2019t match the saved one, so the connection was blocked. Verify the server\u2019s "
       "identity "
       "first",
       0},
      {"refused port", none,
       [closed_port] {
         // Only the port differs from a working plan. The refusal comes before any host key is
         // seen, so the outcome must show no question and no new entry.
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
         r.plan.port = closed_port;
         return r;
       },
       true, "Couldn\u2019t connect to 127.0.0.1:" + std::to_string(closed_port), 0, false},
      {"key the server refuses", known,
       [] {
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
         // The host key is trusted and the key file needs no passphrase, so what is left to fail
         // is the server's decision about the key.
         r.plan.key_path = testing::stranger_key();
         return r;
       },
       false, "The server didn't accept the private key", 0},
      {"encrypted key with the passphrase field empty", known,
       [] {
         // The passphrase is nullopt and this world has none saved, so the text must speak of a
         // missing passphrase, not of an incorrect one.
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
         r.plan.key_path = testing::encrypted_key();
         return r;
       },
       false, "The private key is encrypted and no passphrase was entered", 0},
      {"password field cleared on a host that insists on one, although one is saved",
       [](PeerWorld& w) {
         w.trust(remote_server());
         // The password is saved under the id of a plan built exactly like the one in the request,
         // so a lookup that ignored the cleared field would find "saved" and report a wrong
         // password instead of a missing one.
         auto plan = plan_for(remote_server(), AuthKind::Password);
         (void)w.saved->store(plan.secret, base::SecretString("saved"));
       },
       [] {
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Password)};
         // An empty secret means the field was cleared; nullopt would mean it was left alone and
         // bring the saved password back.
         r.password = base::SecretString("");
         return r;
       },
       false, "No password entered", 0},
      {"typed password refused", known,
       [] {
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Password)};
         r.password = base::SecretString("wrong");
         return r;
       },
       false, "Incorrect username or password", 0},
      {"through a proxy command", known,
       [] {
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
         // %h and %p stand for the plan's host and port, and socat joins its standard input and
         // output to that address. Success therefore needs both to be filled in.
         r.plan.route = ProxyCommandRoute{"socat - TCP:%h:%p"};
         return r;
       },
       false, "success", 0},
      {"encrypted key with its passphrase saved",
       [](PeerWorld& w) {
         // The saved passphrase is found by the key file's path, so the id stored here has to use
         // the same path as the plan in the request.
         w.trust(remote_server());
         (void)w.saved->store(keychain::SecretId::passphrase(testing::encrypted_key().string()),
                              base::SecretString("secret"));
       },
       encrypted, false, "success", 0},
      {"encrypted key with a wrong passphrase saved",
       [](PeerWorld& w) {
         // Same id as in the case before, with the wrong text: a saved passphrase that doesn't
         // open the key is reported as incorrect, not as missing.
         w.trust(remote_server());
         (void)w.saved->store(keychain::SecretId::passphrase(testing::encrypted_key().string()),
                              base::SecretString("wrong"));
       },
       encrypted, false, "Incorrect private key passphrase", 0},
      {"encrypted key with the typed passphrase", known,
       [] {
         ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
         r.plan.key_path = testing::encrypted_key();
         // Nothing is saved in this world, so success can come only from the typed text.
         r.passphrase = base::SecretString("secret");
         return r;
       },
       false, "success", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    // Trust and saved secrets must be in place before the run starts, because the run reads them
    // from the world.
    c.prepare(world);
    // The question is answered away from this thread, so the counter is atomic.
    std::atomic<int> asked{0};
    auto outcome = run_test(c.request(), context_for(world, [&](const UnknownHostKey& q) {
                              ++asked;
                              EXPECT_EQ(q.port, remote_server().port());
                              return c.trust_answer;
                            }));
    EXPECT_EQ(text(outcome), c.outcome) << remote_server().log();
    EXPECT_EQ(asked, c.trust_questions);
    // Read after the run's thread has been joined, so an entry written during the test is already
    // in the file.
    const bool on_file = testing::read_text(world.known_hosts()).find(port) != std::string::npos;
    EXPECT_EQ(on_file, c.key_on_file) << "a new key is saved only when trusted";
  }
  // OpenSSH logs a client's disconnect with its reason code and message. Finding this message
  // shows that a test said goodbye to the server instead of just dropping the socket.
  EXPECT_NE(remote_server().log().find(":11: connection test"), std::string::npos);
}

TEST(ConnectionTester, SilentServerEndsAtTheTestsLimit) {
  testing::SilentListener silent;
  PeerWorld world;
  // No trust callback is needed: a server that stays silent never presents a host key.
  auto context = context_for(world, {});
  context.limits.test = std::chrono::milliseconds(300);
  ConnectionTestRequest r{plan_for(remote_server(), AuthKind::Key)};
  r.plan.port = silent.port();
  const auto start = std::chrono::steady_clock::now();
  auto outcome = run_test(std::move(r), context);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text(outcome), "The SSH handshake timed out");
  // Ended by the test's own limit, not by the handshake's longer one.
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, context.limits.timings.handshake);
}

// The test's lookup of the first endpoint and the connection's own share the test's
// limit, which ends a lookup that does not answer.
TEST(ConnectionTester, ASlowNameLookupEndsAtTheTestsLimit) {
  PeerWorld world;
  // The world starts without the server's key, so the lookup that does answer, at the end of this
  // test, needs this yes to reach success.
  auto context = context_for(world, [](const UnknownHostKey&) { return true; });
  context.limits.test = std::chrono::seconds(2);
  const std::string slow = testsupport::slow_name(30000);
  ConnectionTestRequest full{plan_for(remote_server(), AuthKind::Key)};
  full.plan.address = slow;
  // Filled by moving, since an initializer list would have to copy the requests. Both kinds of job
  // must end with the same text.
  std::vector<ConnectionTestJob> jobs;
  jobs.emplace_back(std::move(full));
  jobs.emplace_back(ReachabilityRequest{slow, remote_server().port(), DirectRoute{}});
  for (auto& job : jobs) {
    const auto start = std::chrono::steady_clock::now();
    auto outcome = run_test(std::move(job), context);
    EXPECT_EQ(text(outcome), "The name lookup of " + slow + " timed out");
    // 15 s lies well above the 2 s limit and well below the 30 s lookup, so a slow machine still
    // passes while a run that waits for the lookup fails.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "the lookup itself takes 30 s";
  }
  // A lookup that answers within the limit is used.
  ConnectionTestRequest answered{plan_for(remote_server(), AuthKind::Key)};
  // 300 ms fits into the 2 s limit and leaves time for handshake and login.
  answered.plan.address = testsupport::slow_name(300);
  EXPECT_EQ(text(run_test(std::move(answered), context)), "success");
}

TEST(ConnectionTester, OpenTrustQuestionDoesNotCountTowardsTheLimit) {
  PeerWorld world;
  auto context = context_for(world, [](const UnknownHostKey&) {
    // The user takes longer than the whole limit to answer: the time is the point.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return true;
  });
  // The handshake and login still count, and they take up to 400 ms under sanitizers on a busy machine.
  context.limits.test = std::chrono::seconds(2);
  auto outcome = run_test(ConnectionTestRequest{plan_for(remote_server(), AuthKind::Key)}, context);
  // The 2.5 s answer alone exceeds the 2 s limit, so success is possible only if the time spent on
  // the question is left out.
  EXPECT_EQ(text(outcome), "success");
}

TEST(ConnectionTester, ReachabilityCheck) {
  const std::uint16_t closed_port = testsupport::free_loopback_port();
  auto jump_to = [](std::uint16_t port) {
    JumpHop hop;
    hop.hop = JumpHop::Present{"bastion", std::make_unique<ConnectPlan>(plan_for(remote_server(), AuthKind::Key))};
    JumpRoute chain;
    chain.hops.push_back(std::move(hop));
    return ReachabilityRequest{"127.0.0.1", port, std::move(chain)};
  };
  struct Case {
    const char* name;
    std::function<ReachabilityRequest()> request;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"direct",
       [] {
         return ReachabilityRequest{"127.0.0.1", remote_server().port(), DirectRoute{}};
       },
       "success"},
      {"direct to a closed port",
       [closed_port] {
         return ReachabilityRequest{"127.0.0.1", closed_port, DirectRoute{}};
       },
       "Couldn\u2019t connect to 127.0.0.1:" + std::to_string(closed_port)},
      {"through a jump host", [&] { return jump_to(remote_server().port()); }, "success"},
      {"jump host that cannot reach the target", [&] { return jump_to(closed_port); },
       "Jump host \u201cbastion\u201d couldn\u2019t connect to 127.0.0.1:" + std::to_string(closed_port) +
           ": connection failed"},
      {"proxy command",
       [] {
         // A full test accepts a proxy command, as shown above, but this check must answer with a
         // refusal text.
         return ReachabilityRequest{"127.0.0.1", 22, ProxyCommandRoute{"nc %h %p"}};
       },
       "Proxy commands aren't supported here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    // The jump host logs in, so its key must be known: the context has no callback that could
    // accept a new one.
    world.trust(remote_server());
    auto outcome = run_test(c.request(), context_for(world, {}));
    EXPECT_EQ(text(outcome), c.outcome);
  }
}

}  // namespace
}  // namespace korvane::ssh

namespace korvane::ssh {
namespace {

TEST(ConnectionTester, ProxyPasswordTypedInTheFormBeatsTheSavedOne) {
  testsupport::HttpProxy proxy({.user = std::pair<std::string, std::string>{"pu", "typed"}});
  // The route names a proxy user, which is what makes the tester set up a proxy password override
  // at all.
  const ProxyRoute route{{ProxySettings::Kind::Http, "127.0.0.1", proxy.port(), std::string("pu")}};
  struct Case {
    const char* name;
    std::optional<const char*> typed;
    bool reached;
  };
  const std::vector<Case> cases = {
      {"typed password", "typed", true},
      {"nothing typed: the saved one is not used either", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerWorld world;
    (void)world.saved->store(keychain::SecretId::proxy("pu", "127.0.0.1", proxy.port()), base::SecretString("saved"));
    ReachabilityRequest r{"127.0.0.1", remote_server().port(), route};
    // Left at nullopt, the override still exists for this proxy user and answers "no secret", so
    // the lookup doesn't go on to the store.
    if (c.typed) r.proxy_password = base::SecretString(*c.typed);
    auto outcome = run_test(std::move(r), context_for(world, {}));
    EXPECT_EQ(outcome.has_value(), c.reached) << text(outcome) << proxy.log();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with "The proxy", whatever detail follows.
    if (!c.reached) {
      EXPECT_EQ(text(outcome).rfind("The proxy", 0), 0u) << text(outcome);
    }
  }
}

}  // namespace
}  // namespace korvane::ssh
