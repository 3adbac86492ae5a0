#pragma once

// The SOCKS proxy of a dynamic forward: versions 4 and 4a, and 5 without
// authentication, CONNECT only. Each client names its destination, which a
// "direct-tcpip" channel of the forward's connection reaches.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "forward/connections.h"
#include "forward/messages.h"
#include "forward/tasks.h"

namespace korvane::forward {

enum class SocksProblem : std::uint8_t {
  UnknownVersion,
  NoAcceptableMethod,
  UnsupportedCommand,
  UnsupportedAddressType,
  Malformed,
  ConnectionEnded,
};

struct SocksIncomplete {};
struct Socks5Greeting {
  bool no_auth_offered = false;
  std::size_t consumed = 0;
};
struct SocksTarget {
  std::string host;
  std::uint16_t port = 0;
  std::size_t consumed = 0;
};
using SocksFirst = std::variant<SocksIncomplete, SocksProblem, Socks5Greeting, SocksTarget>;
using Socks5Parsed = std::variant<SocksIncomplete, SocksProblem, SocksTarget>;

SocksFirst parse_socks_first_message(std::span<const std::uint8_t> bytes);
Socks5Parsed parse_socks5_request(std::span<const std::uint8_t> bytes);
// The bytes as a destination name: valid UTF-8, not empty, no white space, no control
// character (C0, DEL, C1).
std::optional<std::string> parse_socks_host(std::span<const std::uint8_t> bytes);

struct SocksRequest {
  std::string host;
  std::uint16_t port = 0;
  std::uint8_t version = 5;  // 4 stands for 4 and 4a
  std::string leftover;      // what the client sent after its request
};

asio::awaitable<TaskOutcome> serve_socks_client(AcceptedClient client, ServingPeriod period, ForwardTimings timings);

}  // namespace korvane::forward
