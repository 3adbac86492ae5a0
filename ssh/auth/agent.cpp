#include <fcntl.h>
#include <libssh/libssh.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ssh/auth/auth.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {
namespace {

Error unreachable(AgentConnectError::Kind kind, std::string detail = {}) {
  AgentConnectError inner{kind};
  if (kind == AgentConnectError::Kind::MissingSocket) inner.path = std::move(detail);
  if (kind == AgentConnectError::Kind::Other) inner.text = std::move(detail);
  return AgentError{AgentError::Kind::Unreachable, std::move(inner)};
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Asks the agent for its identities; the count, or the failure's text.
std::expected<std::size_t, std::string> count_identities(int fd) {
  const unsigned char request[] = {0, 0, 0, 1, 11};
  if (!write_all(fd, request, sizeof request)) return std::unexpected(std::string(std::strerror(errno)));
  unsigned char len[4];
  if (!read_all(fd, len, 4)) return std::unexpected(std::string("the agent closed the connection"));
  std::uint32_t n = be32(len);
  if (n == 0 || n > 256 * 1024) return std::unexpected(std::string("the agent's answer is malformed"));
  std::vector<unsigned char> body(n);
  if (!read_all(fd, body.data(), n)) return std::unexpected(std::string("the agent closed the connection"));
  if (body[0] != 12) return 0;  // a refusal counts as no identities
  if (n < 5) return std::unexpected(std::string("the agent's answer is malformed"));
  std::uint32_t count = be32(&body[1]);
  std::size_t at = 5;
  for (std::uint32_t i = 0; i < count; ++i) {
    for (int field = 0; field < 2; ++field) {  // key blob, comment
      if (at + 4 > n) return std::unexpected(std::string("the agent's answer is malformed"));
      std::uint32_t len_field = be32(&body[at]);
      at += 4;
      if (len_field > n - at) return std::unexpected(std::string("the agent's answer is malformed"));
      at += len_field;
    }
  }
  return count;
}

// Connects to the agent's socket within `limit`, retrying while its backlog is full.
Result<int> open_agent(const std::string& path, Duration limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(unreachable(AgentConnectError::Kind::MissingSocket, path));
    return std::unexpected(unreachable(AgentConnectError::Kind::Other, std::strerror(errno)));
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path)
    return std::unexpected(unreachable(AgentConnectError::Kind::Other, "the agent's socket path is too long"));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(unreachable(AgentConnectError::Kind::Other, std::strerror(errno)));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    int err = errno;
    ::close(fd);
    if (err == ECONNREFUSED) return std::unexpected(unreachable(AgentConnectError::Kind::ServiceNotRunning));
    if (err != EAGAIN && err != EINTR) return std::unexpected(unreachable(AgentConnectError::Kind::Other, std::strerror(err)));
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(unreachable(AgentConnectError::Kind::NoResponse));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

asio::awaitable<Result<LoginOutcome>> agent_login(ConnectionTask& task, SshSession& session,
                                                  const AgentAddress& address) {
  std::string path;
  switch (address.kind) {
    case AgentAddress::Kind::Default: {
      const char* env = std::getenv("SSH_AUTH_SOCK");
      if (!env || !*env) co_return std::unexpected(unreachable(AgentConnectError::Kind::NoSocket));
      path = env;
      break;
    }
    case AgentAddress::Kind::NamedSocket: path = address.path; break;
    case AgentAddress::Kind::Other: co_return std::unexpected(unreachable(AgentConnectError::Kind::Unsupported));
  }
  auto fd = open_agent(path, task.timings().agent_open);
  if (!fd) co_return std::unexpected(fd.error());
  auto count = count_identities(*fd);
  if (!count) {
    ::close(*fd);
    co_return std::unexpected(unreachable(AgentConnectError::Kind::Other, count.error()));
  }
  if (*count == 0) {
    ::close(*fd);
    co_return std::unexpected(Error(AgentError{AgentError::Kind::Empty}));
  }
  // The library offers each identity, asks the agent to sign only keys the server
  // would take, and picks the RSA signature from the server's list itself.
  ssh_session s = session.raw();
  if (ssh_set_agent_socket(s, *fd) != SSH_OK) {
    ::close(*fd);
    co_return std::unexpected(unreachable(AgentConnectError::Kind::Other, ssh_get_error(s)));
  }
  auto rc = co_await session.call(task, SSH_AUTH_AGAIN, [s] { return ssh_userauth_agent(s, nullptr); });
  if (!rc) co_return std::unexpected(rc.error());
  switch (*rc) {
    case SSH_AUTH_SUCCESS: co_return LoginOutcome{true};
    case SSH_AUTH_DENIED: co_return LoginOutcome{false, ssh_userauth_list(s, nullptr), false};
    case SSH_AUTH_PARTIAL: co_return LoginOutcome{false, ssh_userauth_list(s, nullptr), true};
    default: co_return std::unexpected(Error(AgentError{AgentError::Kind::Unsigned}));
  }
}

}  // namespace korvane::ssh
