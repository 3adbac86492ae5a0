#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::netstat {

enum class SocketProtocol : std::uint8_t { Tcp, Udp };

enum class SocketState : std::uint8_t {
  Listen,
  Established,
  SynSent,
  SynRecv,
  FinWait1,
  FinWait2,
  TimeWait,
  Close,
  CloseWait,
  LastAck,
  Closing,
};

// The fields of a socket record that the order reads.
struct SocketKey {
  SocketProtocol protocol = SocketProtocol::Tcp;
  std::string_view local_address;
  std::string_view peer_address;
  SocketState state = SocketState::Listen;
};

// True when `a` sorts strictly before `b`: listening first, then established, then the
// closing ones; within a state by protocol, local port, local and peer address. For a
// stable sort.
bool socket_order(const SocketKey& a, const SocketKey& b);

}  // namespace korvane::netstat
