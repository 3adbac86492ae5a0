#pragma once

#include <chrono>
#include <cstdint>

namespace korvane::testsupport {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to 0, then released).
std::uint16_t free_loopback_port();

// A socket listening on 127.0.0.1 at a port of the system's choice, set in `port`.
int listen_on_loopback(std::uint16_t& port, int backlog = 8);

// Waits until something accepts connections on 127.0.0.1:port.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace korvane::testsupport
