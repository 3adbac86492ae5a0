// Running local forwards against a real sshd on loopback, driven by real clients
// (curl, socat) toward real targets (python's HTTP server, socat).
#include "forward/testing/peer_fixture.h"
#include "testsupport/slow_resolver.h"
#include "testsupport/wait.h"

namespace korvane::forward {
namespace {

using namespace testing;

TEST(LocalForward, CarriesHttpAndFiftyMebibytesUnchanged) {
  World world;
  testsupport::TempDir site("korvane-site");
  const std::string body = random_bytes(50u << 20);
  std::ofstream(site.path() / "blob", std::ios::binary) << body;
  HttpServer http(site.path());
  const std::uint16_t listen = testsupport::free_loopback_port();
  Running forward(world.run(hosts::ForwardKind::Local, "127.0.0.1", listen, "127.0.0.1", http.port));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story() << world.server.log();

  const auto out = site.path() / "fetched";
  const auto fetched = testsupport::run(
      {"curl", "-sS", "--max-time", "60", "-o", out.string(), "http://127.0.0.1:" + std::to_string(listen) + "/blob"},
      90s);
  ASSERT_EQ(fetched.exit_code, 0) << fetched.output << forward.story();
  EXPECT_EQ(base::sha256_hex(file_text(out), 32), base::sha256_hex(body, 32));
  // The count is sampled, so a download quicker than one sample may pass uncounted: a held
  // connection is not.
  RawClient held(listen);
  ASSERT_TRUE(held.connected());
  const auto counted = forward.until<event::Connections>();
  ASSERT_TRUE(counted) << "the open connection was counted: " << forward.story();
  EXPECT_GE(counted->count, 1u);

  const auto asked = Clock::now();
  forward.stop();
  EXPECT_LT(Clock::now() - asked, 3s);
  ASSERT_FALSE(forward.seen.empty());
  EXPECT_TRUE(std::holds_alternative<event::Stopped>(forward.seen.back())) << forward.story();
}

TEST(LocalForward, HalfCloseLetsTheAnswerComeBackAndNamesTheClientAsOriginator) {
  World world(testsupport::SshdOptions{.extra_config = {"LogLevel DEBUG1"}});
  SocatServer counter("wc -c");  // answers only after the end of its input
  const std::uint16_t listen = testsupport::free_loopback_port();
  // Stored with spaces and brackets; listened on as ::1.
  Running forward(world.run(hosts::ForwardKind::Local, " [::1] ", listen, "127.0.0.1", counter.port));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story() << world.server.log();

  const std::uint16_t source = testsupport::free_loopback_port();
  const auto counted =
      testsupport::run({"sh", "-c",
                        "head -c 5242880 /dev/urandom | socat -t 20 - TCP6:[::1]:" + std::to_string(listen) +
                            ",sourceport=" + std::to_string(source)},
                       60s);
  EXPECT_EQ(counted.exit_code, 0) << counted.output;
  EXPECT_NE(counted.output.find("5242880"), std::string::npos) << counted.output << forward.story();
  EXPECT_NE(world.server.log().find("originator ::1 port " + std::to_string(source)), std::string::npos)
      << world.server.log();
}

TEST(LocalForward, ChannelRefusalsBecomeNoticesAndTheForwardRunsOn) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
    bool target_listens;
    std::string expected_start;
  };
  const Case cases[] = {
      {"PermitOpen elsewhere", {"PermitOpen 127.0.0.1:1"}, true, "The server doesn’t allow forwarding to 127.0.0.1:"},
      {"nothing listening", {}, false, "The server couldn’t connect to 127.0.0.1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World world(testsupport::SshdOptions{.extra_config = c.config});
    std::optional<SocatServer> echo;
    std::uint16_t target = testsupport::free_loopback_port();
    if (c.target_listens) {
      echo.emplace("cat");
      target = echo->port;
    }
    const std::uint16_t listen = testsupport::free_loopback_port();
    Running forward(world.run(hosts::ForwardKind::Local, "127.0.0.1", listen, "127.0.0.1", target));
    ASSERT_TRUE(forward.until<event::Running>()) << forward.story() << world.server.log();
    const auto tried =
        testsupport::run({"sh", "-c", "echo hi | socat -t 5 - TCP:127.0.0.1:" + std::to_string(listen)}, 30s);
    EXPECT_EQ(tried.output, "") << "the client was closed without an answer";
    auto notice = forward.until<event::Notice>();
    ASSERT_TRUE(notice) << forward.story();
    EXPECT_EQ(notice->text, c.expected_start + std::to_string(target) +
                                (c.target_listens ? " (AllowTcpForwarding or PermitOpen)" : ""));
    forward.stop();
    EXPECT_TRUE(std::holds_alternative<event::Stopped>(forward.seen.back())) << forward.story();
  }
}

TEST(LocalForward, AStoppedServerTimesTheChannelOutAndItsLateYesIsClosed) {
  World world(testsupport::SshdOptions{.extra_config = {"LogLevel DEBUG1"}});
  SocatServer echo("cat");
  const std::uint16_t listen = testsupport::free_loopback_port();
  ForwardRun run = world.run(hosts::ForwardKind::Local, "127.0.0.1", listen, "127.0.0.1", echo.port);
  run.timings.channel_open = 2s;
  Running forward(std::move(run));
  ASSERT_TRUE(forward.until<event::Running>()) << forward.story();
  const auto stopped = descendants_of(world.server.pid());
  ASSERT_FALSE(stopped.empty());
  for (pid_t p : stopped) ::kill(p, SIGSTOP);
  const auto tried = testsupport::run({"socat", "-t", "5", "-", "TCP:127.0.0.1:" + std::to_string(listen)}, 30s);
  auto notice = forward.until<event::Notice>();
  for (pid_t p : stopped) ::kill(p, SIGCONT);
  ASSERT_TRUE(notice) << forward.story();
  EXPECT_EQ(notice->text, "The server timed out connecting to 127.0.0.1:" + std::to_string(echo.port));
  // The server opens the channel once it runs again; the forward, still running, closes it.
  testsupport::wait_until([&] { return world.server.log().find("free: direct-tcpip") != std::string::npos; }, 10s);
  EXPECT_NE(world.server.log().find("free: direct-tcpip"), std::string::npos) << world.server.log();
}

// Whether something accepts connections on [::1]:port. A look that binds the port itself
// could take it for that moment from the squatter starting up, whose bind then fails.
bool accepts_on_ipv6_loopback(std::uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(port);
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Connects to [::1]:port or 127.0.0.1:port and sends a line through; its echo, or "".
std::string echo_through(bool v6, std::uint16_t port) {
  const std::string address = v6 ? "TCP6:[::1]:" : "TCP4:127.0.0.1:";
  return testsupport::run({"sh", "-c", "echo ping | socat -t 5 - " + address + std::to_string(port)}, 20s).output;
}

TEST(LocalForward, ANameOfBothFamiliesListensOnEachAddressItGives) {
  World world;
  SocatServer echo("cat");
  struct Case {
    const char* what;
    bool v6_taken;
  };
  for (const Case c : {Case{"both free", false}, Case{"IPv6 taken", true}}) {
    SCOPED_TRACE(c.what);
    const std::uint16_t listen = testsupport::free_loopback_port();
    std::optional<testsupport::ChildProcess> holder;
    if (c.v6_taken) {
      // It answers each connection (the look below is one) and reads what it is sent until the
      // end: a handler gone before socat hands it the client's line ends socat on a broken pipe
      // before the answer is passed on.
      holder.emplace(std::vector<std::string>{"socat", "-t", "10",
                                              "TCP6-LISTEN:" + std::to_string(listen) + ",bind=[::1],ipv6only=1,fork",
                                              "SYSTEM:echo squatter; cat >/dev/null"});
      ASSERT_TRUE(testsupport::wait_until([&] { return accepts_on_ipv6_loopback(listen); }, 10s));
    }
    Running forward(world.run(hosts::ForwardKind::Local, testsupport::kDualStackName, listen, "127.0.0.1", echo.port));
    ASSERT_TRUE(forward.until<event::Running>()) << "a socket on one address is enough: " << forward.story();
    EXPECT_EQ(echo_through(false, listen), "ping\n");
    EXPECT_EQ(echo_through(true, listen), c.v6_taken ? "squatter\n" : "ping\n");
  }
}

TEST(LocalForward, ListenerFailuresEndTheForwardBeforeItConnects) {
  std::uint16_t taken = 0;
  const base::UniqueFd holder(testsupport::listen_on_loopback(taken));
  struct Case {
    const char* bind_host;
    std::uint16_t port;
    std::string text;
  };
  // Binding to an address this computer lacks fails in the kernel: nothing is sent.
  const Case cases[] = {
      {"127.0.0.1", taken, "Port " + std::to_string(taken) + " on this computer is already in use"},
      {"10.9.9.9", 8080, "This computer has no address 10.9.9.9 to listen on"},
  };
  World world;
  for (const auto& c : cases) {
    Running forward(world.run(hosts::ForwardKind::Local, c.bind_host, c.port, "127.0.0.1", 1));
    auto first = forward.next(10s);
    ASSERT_TRUE(first) << c.bind_host;
    const auto* failed = std::get_if<event::Failed>(&*first);
    ASSERT_NE(failed, nullptr) << "no Connecting first: " << forward.story();
    EXPECT_EQ(failed->reason.shown(), c.text);
  }
}

}  // namespace
}  // namespace korvane::forward
