// A forward that loses its connection, and stops that come while it waits.
#include <fstream>

#include "forward/testing/peer_fixture.h"
#include "testsupport/pausable_relay.h"
#include "testsupport/slow_resolver.h"
#include "testsupport/wait.h"

namespace korvane::forward {
namespace {

using namespace testing;

// The waits follow the order in which the events must come: running, a client counted, the client
// gone, reconnecting, running again. Each wait is an ASSERT, since the lines after it use the
// event it found or the state it proves.
TEST(Reconnect, ALostConnectionIsMadeAgainAndTheListenerStays) {
  World world;
  SocatServer echo("cat");
  const std::uint16_t listen = testsupport::free_loopback_port();
  Running forward(world.run(hosts::ForwardKind::Local, "127.0.0.1", listen, "127.0.0.1", echo.port));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story();
  RawClient open(listen);
  open.send("held");
  EXPECT_EQ(open.receive(4, 10s), "held");
  ASSERT_TRUE(forward.until<event::Connections>()) << forward.story();

  // Only the connections die here. The server itself stays up, or the second wait for Running
  // could not succeed.
  kill_connections(world.server);
  auto gone = forward.until<event::Connections>();
  ASSERT_TRUE(gone) << forward.story();
  EXPECT_EQ(gone->count, 0u);
  auto reconnecting = forward.until<event::Reconnecting>();
  ASSERT_TRUE(reconnecting) << forward.story();
  // This test leaves the delays as world.run gives them, so these three lines pin that schedule:
  // three attempts, the first of them after one second.
  EXPECT_EQ(reconnecting->attempt, 1u);
  EXPECT_EQ(reconnecting->of, 3u);
  EXPECT_EQ(reconnecting->delay, 1s);
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story() << world.server.log();
  // The port was chosen once, before the forward started. A fresh client that gets its echo
  // through it shows that the listener outlived the first connection.
  RawClient again(listen);
  again.send("again");
  EXPECT_EQ(again.receive(5, 10s), "again") << "the same listener carries on";
}

// A path that dies without a word: the sockets stay open and nothing more gets through.
// While the pings come back the forward carries on; once they go unanswered for the
// keepalive's intervals the connection is given up as lost.
TEST(Reconnect, AForwardWhosePathDiedIsGivenUp) {
  // The forward connects through the relay instead of straight to the server, so that the path can
  // be frozen while both ends keep their sockets open.
  World world;
  testsupport::PausableRelay relay(world.server.port());
  // Host keys are looked up by address and port, and the relay's port is not the server's. Without
  // this extra entry the key would count as unknown, and the forward would stop at a question that
  // nobody here answers. The brackets are how known_hosts writes an address with its own port.
  std::ofstream(world.peer.known_hosts(), std::ios::app)
      << "[127.0.0.1]:" << relay.port() << " " << world.server.host_public_key();
  SocatServer echo("cat");
  const std::uint16_t listen = testsupport::free_loopback_port();
  ForwardRun run = world.run(hosts::ForwardKind::Local, "127.0.0.1", listen, "127.0.0.1", echo.port);
  run.plan.port = relay.port();
  // An empty list of delays leaves no attempt to reconnect, so the loss itself ends the forward
  // and its plain reason can be checked.
  run.delays = std::make_shared<const Delays>();
  // Three times 200 ms is 600 ms, so the 1500 ms of traffic below lasts more than twice that long.
  run.timings.keepalive = {{200ms, 3}, 50ms, 100ms};
  Running forward(std::move(run));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story();
  // Several keepalive spans of answered pings: still carrying.
  RawClient open(listen);
  // Each round waits for its echo before the next one is sent, so a forward given up too early
  // fails the test in the round where it happens.
  for (const auto end = Clock::now() + 1500ms; Clock::now() < end;) {
    open.send("ping");
    ASSERT_EQ(open.receive(4, 10s), "ping") << forward.story();
  }
  relay.pause();
  auto failed = forward.until<event::Failed>(30s);
  ASSERT_TRUE(failed) << forward.story();
  EXPECT_EQ(failed->reason.shown(), "The connection to the server was lost");
}

// One way for the server to change during the loss, with the full reason the user must then be
// shown.
struct LossCase {
  const char* what;
  std::function<void(World&)> after_loss;  // what the server does while the forward reconnects
  std::string reason;
};

// In the first case every attempt is spent, and the reason counts them. In the second a changed
// host key ends the forward with its own reason and no count.
TEST(Reconnect, AttemptsThatCannotSucceedEndTheForward) {
  const LossCase cases[] = {
      {"server down", [](World& w) { w.server.stop(); },
       "The connection was lost, and all 3 attempts to reconnect failed"},
      {"new host key", [](World& w) { w.server.replace_host_key(); },
       "The connection was lost and couldn’t be restored: The host key doesn’t match the saved one, so the "
       "connection was blocked. Verify the server’s identity first."},
  };
  // Every case gets a new World, since the loss stops the server or replaces its key for the rest
  // of that World's life.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    ForwardRun run = world.run(hosts::ForwardKind::Dynamic, "127.0.0.1", testsupport::free_loopback_port());
    // Three delays make three attempts, which is the number the first reason names. They add up to
    // 600 ms, so the case stays short.
    run.delays = std::make_shared<const Delays>(Delays{100ms, 200ms, 300ms});
    Running forward(std::move(run));
    ASSERT_TRUE(forward.until<event::Running>()) << forward.story();
    // The connection processes are listed while the server still runs, because once it has stopped
    // they can no longer be found as its descendants. They are killed only after the server has
    // changed, so that no attempt can reach it in its old state.
    const auto connections = descendants_of(world.server.pid());
    c.after_loss(world);
    for (pid_t p : connections) ::kill(p, SIGTERM);
    auto failed = forward.until<event::Failed>(30s);
    ASSERT_TRUE(failed) << forward.story();
    EXPECT_EQ(failed->reason.shown(), c.reason);
  }
}

// The server takes no keys, and its PAM stack permits every login, so any typed text works as the
// password. That leaves the missing password as the one thing that can stop the reconnect.
TEST(Reconnect, APasswordThatIsNotSavedIsNotAskedForAgain) {
  testsupport::SshdOptions options;
  options.extra_config = {"PubkeyAuthentication no"};
  options.password_authentication = true;
  options.pam_stack = "auth required pam_permit.so\naccount required pam_permit.so\nsession required pam_permit.so";
  World world(options);
  ForwardRun run = world.run(hosts::ForwardKind::Dynamic, "127.0.0.1", testsupport::free_loopback_port());
  run.plan = ssh::testing::plan_for(world.server, ssh::AuthKind::Password);
  Running forward(std::move(run));
  auto asked = forward.until<event::Prompt>();
  ASSERT_TRUE(asked) << forward.story() << world.server.log();
  ASSERT_TRUE(std::holds_alternative<ssh::LoginPrompt>(asked->prompt));
  std::vector<base::SecretString> typed;
  typed.emplace_back("typed once");
  forward.answer(*asked, ssh::PromptAnswer::texts(std::move(typed)));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story() << world.server.log();
  kill_connections(world.server);
  auto failed = forward.until<event::Failed>(30s);
  ASSERT_TRUE(failed) << forward.story();
  EXPECT_EQ(failed->reason.shown(),
            "The connection was lost and couldn’t be restored: A password is needed. Start the forward yourself to "
            "enter it.");
  // The count runs over all events seen since the start, so the one prompt is the first login's,
  // and a second one from the reconnect would make it two.
  EXPECT_EQ(std::count_if(forward.seen.begin(), forward.seen.end(),
                          [](const WorkerEvent& e) { return std::holds_alternative<event::Prompt>(e); }),
            1)
      << "the reconnect asked nobody";
}

// Each case holds the forward in a different wait before it is running, then measures how long the
// stop takes.
TEST(Reconnect, AStopEndsEveryWaitAtOnce) {
  struct Case {
    const char* what;
    bool trusted;
    std::string bind_host;
  };
  const Case cases[] = {
      {"a host-key question", false, "127.0.0.1"},
      {"a slow lookup of the listening name", true, testsupport::slow_name(60000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::SshdServer server;
    ssh::testing::PeerWorld peer;
    // Without trust the server's key is unknown, which raises the host-key question. It is left
    // unanswered, so the forward is still waiting on it when the stop comes.
    if (c.trusted) peer.trust(server);
    ForwardRun run;
    run.context = peer.context;
    run.plan = ssh::testing::plan_for(server, ssh::AuthKind::Key);
    run.kind = hosts::ForwardKind::Dynamic;
    run.bind_host = c.bind_host;
    run.bind_port = testsupport::free_loopback_port();
    run.delays = std::make_shared<const Delays>(Delays{1s});
    // The count is read before the forward starts. Read afterwards, it could already include this
    // forward's lookup, and the wait below would never see it grow.
    const int lookups = testsupport::slow_lookups_begun();
    Running forward(std::move(run));
    if (!c.trusted) {
      ASSERT_TRUE(forward.until<event::Prompt>()) << forward.story();
    } else {
      ASSERT_TRUE(testsupport::wait_until([&] { return testsupport::slow_lookups_begun() > lookups; }, 60s))
          << forward.story();
    }
    const auto asked = Clock::now();
    forward.stop();
    EXPECT_LT(Clock::now() - asked, 3s);
    // Calling back() on an empty vector is undefined, so this has to end the test first. Stopped
    // must already be the last event when stop() returns.
    ASSERT_FALSE(forward.seen.empty());
    EXPECT_TRUE(std::holds_alternative<event::Stopped>(forward.seen.back())) << forward.story();
  }
}

}  // namespace
}  // namespace korvane::forward
