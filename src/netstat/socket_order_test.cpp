#include "netstat/socket_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvane::netstat {
namespace {

using P = SocketProtocol;
using S = SocketState;

TEST(SocketOrder, SortsByRankProtocolPortAndAddresses) {
  // In the order the sort must give; the input is this list reversed.
  const std::vector<SocketKey> expected = {
      {P::Tcp, "0.0.0.0:22", "0.0.0.0:*", S::Listen},
      {P::Tcp, "[::]:22", "[::]:*", S::Listen},
      {P::Tcp, "0.0.0.0:8080", "0.0.0.0:*", S::Listen},
      {P::Udp, "0.0.0.0:*", "", S::Listen},
      {P::Udp, "127.0.0.1:53", "", S::Listen},
      {P::Tcp, "10.0.0.1:22", "10.0.0.9:5000", S::Established},
      {P::Tcp, "10.0.0.1:22", "10.0.0.9:6000", S::Established},
      {P::Tcp, "10.0.0.1:3000", "10.0.0.9:1", S::CloseWait},
      {P::Tcp, "10.0.0.1:99999", "x", S::SynSent},  // not a port: before every port
      {P::Tcp, "10.0.0.1:+40", "x", S::SynRecv},
      {P::Tcp, "10.0.0.1:50", "x", S::SynSent},
      {P::Tcp, "10.0.0.1:1", "x", S::LastAck},
      {P::Tcp, "10.0.0.1:2", "x", S::FinWait1},
      {P::Tcp, "10.0.0.1:3", "x", S::Close},
      {P::Tcp, "10.0.0.1:1", "y", S::TimeWait},
  };
  auto input = expected;
  std::reverse(input.begin(), input.end());
  const auto order = sorted_positions(input);
  ASSERT_EQ(order.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(input[order[i]].local_address, expected[i].local_address);
    EXPECT_EQ(input[order[i]].peer_address, expected[i].peer_address);
  }
}

TEST(SocketOrder, EqualSocketsKeepTheirOrder) {
  const SocketKey a{P::Tcp, "1.2.3.4:5", "x", S::FinWait2};
  const SocketKey b{P::Tcp, "1.2.3.4:5", "x", S::Closing};  // same rank, same fields
  const std::vector<std::size_t> kept = {0, 1};
  EXPECT_EQ(sorted_positions({a, b}), kept);
  EXPECT_EQ(sorted_positions({b, a}), kept);
  const SocketKey no_port_a{P::Udp, "*", "", S::Listen}, no_port_b{P::Udp, "host:", "", S::Listen};
  EXPECT_EQ(sorted_positions({no_port_b, no_port_a}),
            (std::vector<std::size_t>{1, 0}));  // equal on the port, then by text
}

}  // namespace
}  // namespace korvane::netstat
