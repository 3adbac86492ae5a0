/*
 * Checks the address writers and the loopback decision against tables of literal cases. The IPv6
 * cases are parsed into bytes by the C library first, so that spellings with capitals, leading
 * zeros or written-out zero groups show what the writer itself makes of them. Socket addresses are
 * filled in by hand, and no test touches the environment.
 */
#include "base/ip_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace korvane::base {
namespace {

// A text that does not parse fails the test without ending it, and the caller goes on with the
// bytes in `out`.
std::array<std::uint8_t, 16> v6(const char* text) {
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(::inet_pton(AF_INET6, text, out.data()), 1) << text;
  return out;
}

TEST(IpText, Ipv6FollowsTheRecommendedForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"::1", "::1"},
      {"::", "::"},
      {"0:0:0:0:0:0:1:2", "::1:2"},  // not the IPv4-compatible ::0.1.0.2
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longer run
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of two equal runs
      {"fe80:0:0:0:0:0:0:0", "fe80::"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"0:0:0:0:0:ffff:0:0", "::ffff:0.0.0.0"},
      {"00ab:0c00:0:0:0:0:0:0", "ab:c00::"},
  };
  for (const auto& c : cases) EXPECT_EQ(ipv6_text(v6(c.in)), c.out) << c.in;
}

TEST(IpText, SocketAddressesLoseTheirPortAndZone) {
  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(50000);
  // Port and zone are not zero, so that either would show in the text if it were written.
  in6.sin6_scope_id = 2;
  const auto bytes = v6("fe80::1");
  std::memcpy(&in6.sin6_addr, bytes.data(), bytes.size());
  EXPECT_EQ(socket_address_text(reinterpret_cast<const sockaddr*>(&in6)), "fe80::1");

  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(8080);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(socket_address_text(reinterpret_cast<const sockaddr*>(&in)), "127.0.0.1");

  // A bare sockaddr is enough here: for another family nothing beyond sa_family is read.
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_EQ(socket_address_text(&other), "");
}

// The names that merely begin like loopback, such as "127.0.0.1.example", parse as neither kind of
// address and so are refused, as is the empty host.
TEST(IpText, OnlyThisMachineIsLoopback) {
  const struct {
    std::string_view host;
    bool loopback;
  } cases[] = {
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.8.9.10", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"10.1.2.3", false},
      {"192.168.1.20", false},
      {"172.16.0.1", false},
      {"169.254.1.1", false},
      {"fd12::1", false},
      {"fe80::1", false},
      {"box.local", false},
      {"localhost.example", false},
      {"127.0.0.1.example", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

}  // namespace
}  // namespace korvane::base
