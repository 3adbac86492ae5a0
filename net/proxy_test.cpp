// The proxy exchanges byte for byte, against a scripted proxy on the other end of
// a socket pair.

#include "net/proxy.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <thread>

#include "net/prompt.h"
#include "net/timed_step.h"

namespace korvane::net {
namespace {

using K = ProxyError::Kind;

// Before each reply, reads `expect` bytes of what the client sends (0: up to the
// end of an HTTP head); at the end sends `after` and closes.
struct Script {
  std::vector<std::size_t> expect;
  std::vector<std::string> replies;
};

struct Outcome {
  Result<void> result = {};
  std::string sent;       // everything the client wrote
  std::string left_over;  // what the client could still read afterwards
};

Outcome exchange(const std::string& host, std::uint16_t port, ProxySettings::Kind kind,
                 std::optional<ProxyCredentials> credentials, Script script, std::string after = {}) {
  int pair[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  Outcome out;
  std::thread proxy([&, fd = pair[1]] {
    timeval limit{2, 0};  // a wrong script fails instead of hanging
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    for (std::size_t step = 0; step < script.replies.size(); ++step) {
      std::size_t want = script.expect[step];
      if (want == 0) {
        char c;
        while (!out.sent.ends_with("\r\n\r\n") && ::read(fd, &c, 1) == 1) out.sent += c;
      }
      while (want > 0) {
        char buf[4096];
        ssize_t n = ::read(fd, buf, std::min(want, sizeof buf));
        if (n <= 0) break;
        out.sent.append(buf, static_cast<std::size_t>(n));
        want -= static_cast<std::size_t>(n);
      }
      (void)!::write(fd, script.replies[step].data(), script.replies[step].size());
    }
    (void)!::write(fd, after.data(), after.size());
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.sent.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  });
  asio::io_context io;
  base::CancelSender cancel(false);
  ConnectionTask task(io.get_executor(), new_client_handler({}, cancel.subscribe()));
  asio::posix::stream_descriptor sd(io, pair[0]);
  sd.non_blocking(true);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> { out.result = co_await open_tunnel(task, sd, host, port, kind, credentials); },
      asio::detached);
  io.run();
  sd.non_blocking(false);
  char buf[256];
  ssize_t n;
  ::shutdown(pair[0], SHUT_WR);
  while ((n = ::read(pair[0], buf, sizeof buf)) > 0) out.left_over.append(buf, static_cast<std::size_t>(n));
  proxy.join();
  return out;
}

std::optional<K> proxy_kind(const Result<void>& r) {
  if (r) return std::nullopt;
  const auto* p = r.error().find<ProxyError>();
  return p ? std::optional<K>(p->kind) : std::nullopt;
}

TEST(HttpConnect, RequestLinesAreExact) {
  auto plain = exchange("2001:db8::5", 22, ProxySettings::Kind::Http, std::nullopt,
                        {{0}, {"HTTP/1.0 200 Connection established\r\n\r\n"}}, "SSH-2.0-server\r\n");
  EXPECT_TRUE(plain.result);
  EXPECT_EQ(plain.sent, "CONNECT [2001:db8::5]:22 HTTP/1.1\r\nHost: [2001:db8::5]:22\r\n\r\n");
  EXPECT_EQ(plain.left_over, "SSH-2.0-server\r\n");  // nothing after the head was taken

  auto with_user = exchange("devbox", 2222, ProxySettings::Kind::Http,
                            ProxyCredentials{"alice", base::SecretString("pw")}, {{0}, {"HTTP/1.1 200 OK\r\n\r\n"}});
  EXPECT_EQ(with_user.sent,
            "CONNECT devbox:2222 HTTP/1.1\r\nHost: devbox:2222\r\nProxy-Authorization: Basic YWxpY2U6cHc=\r\n\r\n");
  auto empty_password = exchange("devbox", 2222, ProxySettings::Kind::Http, ProxyCredentials{"alice", {}},
                                 {{0}, {"HTTP/1.1 200 OK\r\n\r\n"}});
  EXPECT_NE(empty_password.sent.find("Basic YWxpY2U6\r\n"), std::string::npos);
}

TEST(HttpConnect, RepliesMapToTheirFailures) {
  struct Case {
    std::string reply;
    bool credentials;
    std::optional<K> expected;  // nullopt: tunnel open
    std::string text;
  };
  const std::vector<Case> cases = {
      {"HTTP/1.1 +200 OK\r\n\r\n", false, std::nullopt, ""},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", false, K::Forbidden, "the proxy doesn't allow h:22"},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false, K::AuthRequired, ""},
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", true, K::BadCredentials, ""},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", false, K::HttpBadGateway, "the proxy couldn't connect to h:22 (HTTP 502)"},
      {"HTTP/1.1 503 Service Unavailable\r\n\r\n", false, K::HttpRefused,
       "the proxy refused: HTTP/1.1 503 Service Unavailable"},
      {"HTTP/1.1 70000 X\r\n\r\n", false, K::HttpUnrecognized, ""},
      {"ICY 200 OK\r\n\r\n", false, K::HttpUnrecognized, ""},
      {"HTTP/1.1\r\n\r\n", false, K::HttpUnrecognized, ""},
      {"HTTP/1.1 200 OK\n\n", false, K::Closed, ""},  // bare line feeds never end the head
      {"HTTP/1.1 200 OK\r\n" + std::string(16384 - 21, 'x') + "\r\n\r\n", false, std::nullopt, ""},
      {"HTTP/1.1 200 OK\r\n" + std::string(20000, 'x'), false, K::ReplyTooLong, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 40));
    auto out = exchange(
        "h", 22, ProxySettings::Kind::Http,
        c.credentials ? std::optional<ProxyCredentials>(ProxyCredentials{"u", base::SecretString("p")}) : std::nullopt,
        {{0}, {c.reply}});
    EXPECT_EQ(proxy_kind(out.result), c.expected);
    if (!c.text.empty()) {
      EXPECT_EQ(out.result.error().text().find(c.text), 0u) << out.result.error().full_text();
    }
  }
}

TEST(Socks5, MessagesAndRepliesFollowTheProtocol) {
  const std::string ok_v4("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x16", 10);
  auto v4 = exchange("192.0.2.7", 22, ProxySettings::Kind::Socks5, std::nullopt,
                     {{3, 10}, {std::string("\x05\x00", 2), ok_v4}}, "SSH");
  EXPECT_TRUE(v4.result);
  EXPECT_EQ(v4.sent, std::string("\x05\x01\x00"
                                 "\x05\x01\x00\x01\xc0\x00\x02\x07\x00\x16",
                                 13));
  EXPECT_EQ(v4.left_over, "SSH");

  auto leading_zero = exchange("010.0.0.1", 22, ProxySettings::Kind::Socks5, std::nullopt,
                               {{3, 16}, {std::string("\x05\x00", 2), ok_v4}});
  EXPECT_EQ(leading_zero.sent.substr(3), std::string("\x05\x01\x00\x03\x09"
                                                     "010.0.0.1\x00\x16",
                                                     16));

  // A name bound address of 9 bytes: 4 + 1 + 9 + 2 bytes are taken, no more.
  auto name_reply = exchange("host", 22, ProxySettings::Kind::Socks5, std::nullopt,
                             {{3, 11},
                              {std::string("\x05\x00", 2), std::string("\x05\x00\x00\x03\x09"
                                                                       "localhost\x00\x16",
                                                                       16)}},
                             "rest");
  EXPECT_TRUE(name_reply.result);
  EXPECT_EQ(name_reply.left_over, "rest");

  auto with_password = exchange("h", 22, ProxySettings::Kind::Socks5, ProxyCredentials{"u", base::SecretString("pw")},
                                {{4, 6, 8}, {std::string("\x05\x02", 2), std::string("\x05\x00", 2), ok_v4}});
  EXPECT_TRUE(with_password.result) << with_password.result.error().full_text();
  EXPECT_EQ(with_password.sent.substr(0, 10), std::string("\x05\x02\x00\x02\x01\x01u\x02pw", 10));
}

TEST(Socks5, FailuresOfEachStage) {
  const std::string agreed("\x05\x00", 2);
  auto reply = [](char code) {
    return std::string("\x05", 1) + code + std::string("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
  };
  const std::optional<ProxyCredentials> none;
  const std::optional<ProxyCredentials> creds = ProxyCredentials{"u", base::SecretString("p")};
  const std::optional<ProxyCredentials> long_user = ProxyCredentials{std::string(256, 'u'), base::SecretString("p")};
  struct Case {
    const char* name;
    std::optional<ProxyCredentials> credentials;
    Script script;
    std::string host = "h";
    std::optional<K> expected;
    bool sent_nothing = false;
  };
  const std::vector<Case> cases = {
      {"method 02 not offered", none, {{3}, {std::string("\x05\x02", 2)}}, "h", K::AuthRequired},
      {"FF with credentials", creds, {{4}, {std::string("\x05\xff", 2)}}, "h", K::SocksNoPasswordAuth},
      {"not socks", none, {{3}, {std::string("\x04\x00", 2)}}, "h", K::SocksUnrecognized},
      {"long user, no password asked", long_user, {{4, 8}, {agreed, reply(0)}}, "h", std::nullopt},
      {"long user, password asked", long_user, {{4}, {std::string("\x05\x02", 2)}}, "h", K::SocksCredentialsTooLong},
      {"sub-negotiation refused",
       creds,
       {{4, 5}, {std::string("\x05\x02", 2), std::string("\x01\x01", 2)}},
       "h",
       K::BadCredentials},
      {"reply 01", none, {{3, 8}, {agreed, reply(1)}}, "h", K::SocksInternal},
      {"reply 0A", none, {{3, 8}, {agreed, reply(10)}}, "h", K::SocksInternal},
      {"reply 02", none, {{3, 8}, {agreed, reply(2)}}, "h", K::SocksRulesForbid},
      {"reply 05", none, {{3, 8}, {agreed, reply(5)}}, "h", K::SocksRefused},
      {"reply 07", none, {{3, 8}, {agreed, reply(7)}}, "h", K::SocksNoConnect},
      {"closed after greeting", none, {{3}, {""}}, "h", K::Closed},
      {"name of 256 bytes", none, {{3}, {agreed}}, std::string(256, 'a'), K::SocksHostTooLong},
      {"name of 255 bytes", none, {{3, 262}, {agreed, reply(0)}}, std::string(255, 'a'), std::nullopt},
      {"bracketed literal", none, {{}, {}}, "[::1]", K::UnsafeTarget, true},
      {"line break", none, {{}, {}}, "h\r\nx", K::UnsafeTarget, true},
      {"blank", none, {{}, {}}, "a b", K::UnsafeTarget, true},
      {"empty", none, {{}, {}}, "", K::UnsafeTarget, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = exchange(c.host, 22, ProxySettings::Kind::Socks5, c.credentials, c.script);
    EXPECT_EQ(proxy_kind(out.result), c.expected) << (out.result ? "ok" : out.result.error().full_text());
    if (c.sent_nothing) {
      EXPECT_TRUE(out.sent.empty());
    }
  }
  auto refused = exchange("h", 22, ProxySettings::Kind::Socks5, none, {{3, 8}, {agreed, reply(5)}});
  const auto* const io_error = refused.result.error().get<IoError>();
  ASSERT_NE(io_error, nullptr);
  EXPECT_EQ(io_error->code, ECONNREFUSED);
  EXPECT_EQ(refused.result.error().text(), "the proxy can't reach h:22: connection refused");
}

}  // namespace
}  // namespace korvane::net
