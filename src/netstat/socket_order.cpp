#include "netstat/socket_order.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <numeric>
#include <optional>

namespace korvane::netstat {
namespace {

constexpr std::array<int, 11> kStateRank{0, 1, 3, 3, 4, 4, 5, 4, 2, 4, 4};

int rank(SocketState state) {
  return kStateRank[static_cast<std::size_t>(state)];
}

// The fields the order reads, the port read once.
struct Ranked {
  int rank;
  SocketProtocol protocol;
  std::optional<std::uint16_t> port;
  std::string_view local;
  std::string_view peer;
};

Ranked ranked(const SocketKey& k) {
  return {rank(k.state), k.protocol, local_port(k.local_address), k.local_address, k.peer_address};
}

bool before(const Ranked& a, const Ranked& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.protocol != b.protocol) return a.protocol == SocketProtocol::Tcp;
  if (a.port != b.port) return a.port < b.port;  // none sorts before any port
  if (a.local != b.local) return a.local < b.local;
  return a.peer < b.peer;
}

}  // namespace

std::optional<std::uint16_t> local_port(std::string_view address) {
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto digits = address.substr(colon + 1);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::vector<std::size_t> sorted_positions(const std::vector<SocketKey>& keys) {
  std::vector<Ranked> all;
  all.reserve(keys.size());
  for (const auto& k : keys) all.push_back(ranked(k));
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return before(all[a], all[b]); });
  return order;
}

}  // namespace korvane::netstat
