// Remote forwards against a real sshd: the server listens, and what connects there
// reaches a destination on this computer.
#include "forward/testing/peer_fixture.h"

namespace korvane::forward {
namespace {

using namespace testing;

// With -H there is no header line, so when no listening socket has this port the output is empty
// and the search finds nothing.
bool server_listens_on(std::uint16_t port) {
  const auto ss = testsupport::run({"ss", "-Hltn", "sport = :" + std::to_string(port)});
  return ss.output.find(std::to_string(port)) != std::string::npos;
}

// The listener is checked while the forward runs as well as after the stop. Without the first
// check, the second would also pass if the server had never listened.
TEST(RemoteForward, CarriesCurlAndTheServersListenerEndsWithTheForward) {
  World world;
  testsupport::TempDir site("korvane-site");
  std::ofstream(site.path() / "page") << "from this computer";
  HttpServer http(site.path());
  // The server runs on this computer too, so a port found free here is one it can listen on.
  const std::uint16_t remote = testsupport::free_loopback_port();
  Running forward(world.run(hosts::ForwardKind::Remote, "127.0.0.1", remote, "127.0.0.1", http.port));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story() << world.server.log();
  // curl gives up after 20 s, before the 30 s limit on the process, so a stalled transfer ends
  // with curl's own message.
  const auto got = testsupport::run(
      {"curl", "-sS", "--max-time", "20", "http://127.0.0.1:" + std::to_string(remote) + "/page"}, 30s);
  EXPECT_EQ(got.output, "from this computer") << forward.story() << world.server.log();
  EXPECT_TRUE(server_listens_on(remote));
  forward.stop();
  EXPECT_TRUE(std::holds_alternative<event::Stopped>(forward.seen.back())) << forward.story();
  EXPECT_FALSE(server_listens_on(remote)) << world.server.log();
}

// Nothing listens on `closed`, so the local connection is refused after the server has already
// taken the client.
TEST(RemoteForward, AnUnreachableDestinationIsANotice) {
  World world;
  const std::uint16_t remote = testsupport::free_loopback_port();
  const std::uint16_t closed = testsupport::free_loopback_port();
  // The blanks and brackets are there on purpose: the notice must show the normalised 127.0.0.1.
  Running forward(world.run(hosts::ForwardKind::Remote, "127.0.0.1", remote, " [127.0.0.1] ", closed));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story();
  RawClient client(remote);
  // The client does connect, since the server accepts it before the channel is opened. The refusal
  // reaches it only as an end without any data.
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.receive(16, 10s), "");
  auto notice = forward.until<event::Notice>();
  ASSERT_TRUE(notice) << forward.story();
  EXPECT_EQ(notice->text, "Couldn’t connect to 127.0.0.1:" + std::to_string(closed) +
                              " on this computer: connection refused, as nothing is listening on that port");
}

TEST(RemoteForward, AServerThatMayNotListenEndsTheForward) {
  // With this setting sshd allows local forwards but not remote ones, so the login succeeds and
  // the request to listen is refused. Destination port 1 is never tried.
  World world(testsupport::SshdOptions{.extra_config = {"AllowTcpForwarding local"}});
  const std::uint16_t remote = testsupport::free_loopback_port();
  Running forward(world.run(hosts::ForwardKind::Remote, "127.0.0.1", remote, "127.0.0.1", 1));
  auto failed = forward.until<event::Failed>();
  ASSERT_TRUE(failed) << forward.story();
  EXPECT_EQ(failed->reason.shown(),
            "The server refused to listen on 127.0.0.1:" + std::to_string(remote) +
                ": the port may be in use, a port below 1024 needs root, or the server has port "
                "forwarding turned off (AllowTcpForwarding)");
}

}  // namespace
}  // namespace korvane::forward
