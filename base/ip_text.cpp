/*
 * Turns raw address bytes into text and decides which hosts count as this machine. A socket
 * address is sorted by family, its bytes are copied out in network order and passed to the
 * matching writer; the IPv6 writer leaves the tail of a mapped address to the IPv4 one. The
 * loopback check goes the other way, parsing text into bytes before it compares. Nothing is kept
 * between calls, and the proxy list reads the environment afresh each time.
 */
#include "base/ip_text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace korvane::base {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Leading zeros are skipped, but the last digit is written whatever it is: 0x0c00 gives "c00" and
// 0 gives "0".
void append_group(std::string& out, unsigned group) {
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (group >> shift) & 0xF;
    if (digit == 0 && !started && shift != 0) continue;
    started = true;
    out.push_back(kHex[digit]);
  }
}

}  // namespace

std::string ipv4_text(const std::array<std::uint8_t, 4>& a) {
  std::string out;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i != 0) out.push_back('.');
    out += std::to_string(a[i]);
  }
  return out;
}

std::string ipv6_text(const std::array<std::uint8_t, 16>& a) {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i] = (unsigned{a[2 * i]} << 8) | a[2 * i + 1];
  const bool mapped =
      groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && groups[4] == 0 && groups[5] == 0xFFFF;
  if (mapped) return "::ffff:" + ipv4_text({a[12], a[13], a[14], a[15]});
  // An index past the last group stands for "no run", which the writing loop never meets.
  std::size_t best = groups.size();
  std::size_t best_length = 1;  // a lone zero group is written as 0
  for (std::size_t i = 0; i < groups.size();) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < groups.size() && groups[end] == 0) ++end;
    // Strictly greater, so the first of equal runs stays: 2001:db8:0:0:1:0:0:1 keeps the run at
    // index 2, not 5.
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == best) {
      out += "::";
      // The loop's own ++i steps over the run's last group: a run of 3 at index 4 moves i to 6,
      // then 7.
      i += best_length - 1;
      continue;
    }
    // After "::" the separator is already there; another would make three colons.
    if (!out.empty() && out.back() != ':') out.push_back(':');
    append_group(out, groups[i]);
  }
  return out;
}

std::string socket_address_text(const sockaddr* address) {
  if (address == nullptr) return {};
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &in.sin_addr, bytes.size());
    return ipv4_text(bytes);
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in6{};
    // The whole structure of the family is read, so the caller's storage must be that large, not
    // just a sockaddr.
    std::memcpy(&in6, address, sizeof in6);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
    return ipv6_text(bytes);
  }
  return {};
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  // inet_pton needs a terminating zero, which a string_view need not have.
  const std::string text(host);
  std::array<std::uint8_t, 4> v4{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return v4[0] == 127;
  std::array<std::uint8_t, 16> v6{};
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) != 1) return false;
  constexpr std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  const bool mapped = std::equal(kMapped.begin(), kMapped.end(), v6.begin());
  return v6 == kLoopback || (mapped && v6[12] == 127);
}

std::string no_proxy_hosts() {
  // The forms libcurl matches: a name with its subdomains, and address ranges.
  constexpr std::string_view kThisMachine = "localhost,127.0.0.0/8,::1,::ffff:127.0.0.0/104";
  const char* own = std::getenv("no_proxy");
  // An empty no_proxy counts as unset.
  if (own == nullptr || *own == '\0') own = std::getenv("NO_PROXY");
  std::string hosts = own == nullptr ? std::string() : std::string(own);
  // libcurl reads "*" as "no host goes through the proxy" only when it is the whole list;
  // with our entries after it, it would be read as a name. So a lone "*" stays as it is.
  if (hosts == "*") return hosts;
  if (!hosts.empty()) hosts += ',';
  hosts += kThisMachine;
  return hosts;
}

}  // namespace korvane::base
