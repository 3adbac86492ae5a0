/*
 * Picks, opens and probes TCP ports on the loopback address. Binding to port 0 leaves the choice
 * to the kernel, and getsockname then tells which port it chose. A port from free_loopback_port is
 * no longer held when the caller gets it, so another process may take it first; the server
 * fixtures therefore check with wait_for_port and try again on a new port.
 */
#include "testsupport/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "testsupport/wait.h"

namespace korvane::testsupport {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

std::uint16_t free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  auto addr = loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Unlike with free_loopback_port, the socket stays open, so the port remains taken. The caller
// owns the descriptor and must close it; `port` is written on success alone.
int listen_on_loopback(std::uint16_t& port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  auto addr = loopback(0);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("listen failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit) {
  return wait_until(
      [port] {
        // Each try takes a fresh socket, since one whose connect has failed cannot portably be
        // used again. To the server, a successful try is a client that leaves without sending
        // anything.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto addr = loopback(port);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
      },
      limit, std::chrono::milliseconds(20));
}

}  // namespace korvane::testsupport
