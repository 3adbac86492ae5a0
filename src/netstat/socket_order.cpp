#include "netstat/socket_order.h"

#include <array>
#include <charconv>
#include <optional>

namespace korvane::netstat {
namespace {

constexpr std::array<int, 11> kStateRank{0, 1, 3, 3, 4, 4, 5, 4, 2, 4, 4};

int rank(SocketState state) {
  return kStateRank[static_cast<std::size_t>(state)];
}

std::optional<unsigned> local_port(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto digits = address.substr(colon + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

bool socket_order(const SocketKey& a, const SocketKey& b) {
  if (rank(a.state) != rank(b.state)) return rank(a.state) < rank(b.state);
  if (a.protocol != b.protocol) return a.protocol == SocketProtocol::Tcp;
  const auto port_a = local_port(a.local_address);
  const auto port_b = local_port(b.local_address);
  if (port_a != port_b) return port_a < port_b;  // none sorts before any port
  if (a.local_address != b.local_address) return a.local_address < b.local_address;
  return a.peer_address < b.peer_address;
}

}  // namespace korvane::netstat
