#pragma once

// IP addresses as text, in the one form that every place of the program shows and
// sends: dotted decimal for IPv4, RFC 5952 for IPv6 (lower case, the longest run of
// two or more zero groups written as "::", the first such run on a tie, and an
// IPv4-mapped address as ::ffff: with dotted decimal). The C library's writer takes
// ::/96 for the old IPv4-compatible form and writes ::1:2 as ::0.1.0.2.

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::base {

std::string ipv4_text(const std::array<std::uint8_t, 4>& address);
std::string ipv6_text(const std::array<std::uint8_t, 16>& address);

// The address of an AF_INET or AF_INET6 socket address, without port, brackets or
// zone index; empty for another family.
std::string socket_address_text(const sockaddr* address);

// Whether a URL's host (lower case, without IPv6 brackets) is this machine: "localhost",
// an address in 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6. A private network is
// not: plain http there crosses a wire others may read.
bool is_loopback_host(std::string_view host);

// The hosts a request goes to without a proxy: the environment's own list ("no_proxy",
// else "NO_PROXY") and this machine. libcurl sends even a request for 127.0.0.1 through
// the proxy that "http_proxy" or "ALL_PROXY" names, so a key or login meant for a service
// here would cross the network in clear on its way there.
std::string no_proxy_hosts();

}  // namespace korvane::base
