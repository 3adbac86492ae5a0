#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// The port at the end of an address ("127.0.0.53%lo:53", "[::1]:8080"); none for "*" or
// anything that is no port.
std::optional<std::uint16_t> local_port(std::string_view address);

// The positions of `keys` in their order: listening first, then established, then the
// closing ones; within a state by protocol, local port, local and peer address; equal keys
// in theirs. Each port is read once.
std::vector<std::size_t> sorted_positions(const std::vector<SocketKey>& keys);

}  // namespace korvane::netstat
