// A dynamic forward's SOCKS proxy against a real sshd: curl in each SOCKS flavour, and
// raw bytes for what a well-behaved client never sends.
#include "forward/testing/peer_fixture.h"

namespace korvane::forward {
namespace {

using namespace testing;

std::string port_bytes(std::uint16_t port) {
  return bytes({port >> 8, port & 0xFF});
}

class SocksProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(site_.path() / "page") << "through the proxy";
    ForwardRun run = world_.run(hosts::ForwardKind::Dynamic, "127.0.0.1", listen_);
    run.timings.socks_handshake = 1s;
    forward_ = std::make_unique<Running>(std::move(run));
    ASSERT_TRUE(forward_->until<event::Running>()) << forward_->story() << world_.server.log();
  }

  World world_;
  testsupport::TempDir site_{"korvane-site"};
  std::uint16_t listen_ = testsupport::free_loopback_port();
  std::unique_ptr<Running> forward_;
};

TEST_F(SocksProxy, CurlReachesItsDestinationInEveryFlavour) {
  HttpServer v4(site_.path());
  HttpServer v6(site_.path(), "::1");
  const std::string proxy = "127.0.0.1:" + std::to_string(listen_);
  struct Case {
    const char* option;
    std::string url;
  };
  const Case cases[] = {
      {"--socks5-hostname", "http://localhost:" + std::to_string(v4.port) + "/page"},
      {"--socks5", "http://127.0.0.1:" + std::to_string(v4.port) + "/page"},
      {"--socks5", "http://[::1]:" + std::to_string(v6.port) + "/page"},
      {"--socks4a", "http://localhost:" + std::to_string(v4.port) + "/page"},
      {"--socks4", "http://127.0.0.1:" + std::to_string(v4.port) + "/page"},
  };
  for (const auto& c : cases) {
    const auto got = testsupport::run({"curl", "-sS", "--max-time", "20", c.option, proxy, c.url}, 30s);
    EXPECT_EQ(got.output, "through the proxy") << c.option << " " << c.url << "\n" << forward_->story();
  }
}

TEST_F(SocksProxy, AnswersOddRequestsByteForByte) {
  struct Case {
    const char* what;
    std::string sent;
    std::string answer;
  };
  const Case cases[] = {
      {"only user and password offered", bytes({5, 1, 2}), bytes({5, 0xFF})},
      {"BIND", bytes({5, 1, 0, 5, 2, 0, 1, 127, 0, 0, 1, 0, 80}), bytes({5, 0, 5, 7, 0, 1, 0, 0, 0, 0, 0, 0})},
      {"address type 5", bytes({5, 1, 0, 5, 1, 0, 5, 0, 0}), bytes({5, 0, 5, 8, 0, 1, 0, 0, 0, 0, 0, 0})},
      {"version 4 BIND", bytes({4, 2, 0, 80, 127, 0, 0, 1, 0}), bytes({0, 0x5B, 0, 0, 0, 0, 0, 0})},
      {"HTTP to the proxy", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", ""},
      {"silence", "", ""},
  };
  for (const auto& c : cases) {
    RawClient client(listen_);
    ASSERT_TRUE(client.connected());
    if (!c.sent.empty()) client.send(c.sent);
    EXPECT_EQ(client.receive(64, 5s), c.answer) << c.what;
    EXPECT_TRUE(client.ended) << c.what << ": closed after its answer";
  }
  auto notice = forward_->until<event::Notice>(5s);
  ASSERT_TRUE(notice) << forward_->story();
  EXPECT_EQ(notice->text, "This isn’t a SOCKS request. Set the app’s proxy type to SOCKS5.");
}

TEST_F(SocksProxy, GreetingRequestAndDataInOneWriteReachTheDestinationInOrder) {
  SocatServer echo("cat");
  RawClient client(listen_);
  ASSERT_TRUE(client.connected());
  client.send(bytes({5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1}) + port_bytes(echo.port) + "early");
  EXPECT_EQ(client.receive(12, 10s), bytes({5, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  client.send(" and late");
  EXPECT_EQ(client.receive(14, 10s), "early and late");
}

TEST_F(SocksProxy, ARefusedDestinationGetsItsReplyAndNoNotice) {
  const std::uint16_t closed = testsupport::free_loopback_port();
  RawClient client(listen_);
  ASSERT_TRUE(client.connected());
  client.send(bytes({5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1}) + port_bytes(closed));
  EXPECT_EQ(client.receive(12, 10s), bytes({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0})) << "connection refused";
  EXPECT_FALSE(forward_->until<event::Notice>(1s)) << forward_->story();
}

}  // namespace
}  // namespace korvane::forward
