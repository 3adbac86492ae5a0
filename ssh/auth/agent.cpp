#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <asio/posix/stream_descriptor.hpp>

#include "ssh/auth/agent_watchdog.h"
#include "ssh/auth/auth.h"
#include "ssh/connection/session.h"
#include "ssh/connection/task_io.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {
namespace {

Error unreachable(AgentConnectError::Kind kind, std::string detail = {}) {
  AgentConnectError inner{kind};
  if (kind == AgentConnectError::Kind::MissingSocket) inner.path = std::move(detail);
  if (kind == AgentConnectError::Kind::Other) inner.text = std::move(detail);
  return AgentError{AgentError::Kind::Unreachable, std::move(inner)};
}

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A failure of the agent's socket, or the end of the wait (cancelled, out of time).
using AgentIo = Result<void>;

Error agent_io_failure(std::string text) {
  return unreachable(AgentConnectError::Kind::Other, std::move(text));
}

AgentIo agent_io(ConnectionTask& task, const SocketIo& io) {
  if (io) return AgentIo{};
  switch (io.error().kind) {
    case SocketFailure::Kind::Cancelled: return std::unexpected(cancelled_error());
    case SocketFailure::Kind::TimedOut: return std::unexpected(task.timed_out());
    case SocketFailure::Kind::System: return std::unexpected(agent_io_failure(std::strerror(io.error().code)));
    case SocketFailure::Kind::Closed: break;
  }
  return std::unexpected(agent_io_failure("the agent closed the connection"));
}

asio::awaitable<AgentIo> send_all(ConnectionTask& task, asio::posix::stream_descriptor& sd, const unsigned char* data,
                                  std::size_t size) {
  auto sent = co_await send_whole(task, sd, data, size);
  co_return agent_io(task, sent);
}

asio::awaitable<AgentIo> receive_all(ConnectionTask& task, asio::posix::stream_descriptor& sd, unsigned char* data,
                                     std::size_t size) {
  auto received = co_await receive_whole(task, sd, data, size);
  co_return agent_io(task, received);
}

// Asks the agent for its identities and counts them.
asio::awaitable<Result<std::size_t>> count_identities(ConnectionTask& task, int fd) {
  asio::posix::stream_descriptor sd(task.executor(), fd);
  struct Release {
    asio::posix::stream_descriptor& sd;
    ~Release() { sd.release(); }
  } release{sd};
  const Error malformed = agent_io_failure("the agent's answer is malformed");
  const unsigned char request[] = {0, 0, 0, 1, 11};
  if (auto r = co_await send_all(task, sd, request, sizeof request); !r) co_return std::unexpected(r.error());
  unsigned char len[4];
  if (auto r = co_await receive_all(task, sd, len, 4); !r) co_return std::unexpected(r.error());
  std::uint32_t n = be32(len);
  if (n == 0 || n > 256 * 1024) co_return std::unexpected(malformed);
  std::vector<unsigned char> body(n);
  if (auto r = co_await receive_all(task, sd, body.data(), n); !r) co_return std::unexpected(r.error());
  if (body[0] != 12) co_return 0;  // a refusal counts as no identities
  if (n < 5) co_return std::unexpected(malformed);
  std::uint32_t count = be32(&body[1]);
  std::size_t at = 5;
  for (std::uint32_t i = 0; i < count; ++i) {
    for (int field = 0; field < 2; ++field) {  // key blob, comment
      if (at + 4 > n) co_return std::unexpected(malformed);
      std::uint32_t len_field = be32(&body[at]);
      at += 4;
      if (len_field > n - at) co_return std::unexpected(malformed);
      at += len_field;
    }
  }
  co_return std::size_t{count};
}

// Connects to the agent's socket within the open limit, retrying while its backlog is full.
asio::awaitable<Result<int>> open_agent(ConnectionTask& task, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      co_return std::unexpected(unreachable(AgentConnectError::Kind::MissingSocket, path));
    co_return std::unexpected(unreachable(AgentConnectError::Kind::Other, std::strerror(errno)));
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path)
    co_return std::unexpected(unreachable(AgentConnectError::Kind::Other, "the agent's socket path is too long"));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const auto deadline = std::chrono::steady_clock::now() + task.timings().agent_open;
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) co_return std::unexpected(unreachable(AgentConnectError::Kind::Other, std::strerror(errno)));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) co_return fd;
    int err = errno;
    ::close(fd);
    if (err == ECONNREFUSED) co_return std::unexpected(unreachable(AgentConnectError::Kind::ServiceNotRunning));
    if (err != EAGAIN && err != EINTR)
      co_return std::unexpected(unreachable(AgentConnectError::Kind::Other, std::strerror(err)));
    if (std::chrono::steady_clock::now() >= deadline)
      co_return std::unexpected(unreachable(AgentConnectError::Kind::NoResponse));
    auto wake = co_await task.pause(std::chrono::milliseconds(50));
    if (wake == ConnectionTask::Wake::Cancelled) co_return std::unexpected(cancelled_error());
    if (wake == ConnectionTask::Wake::TimedOut) co_return std::unexpected(task.timed_out());
  }
}

// An agent that stops answering is an agent failure, not the connection's: the login
// goes on with its next method.
Error no_answer() {
  return unreachable(AgentConnectError::Kind::NoResponse);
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
  auto fd = co_await open_agent(task, path);
  if (!fd) co_return std::unexpected(fd.error());
  // Built first: g++ 12 mishandles temporaries with destructors inside co_await.
  auto listing = task.run_time_limited(task.timings().agent_answer, count_identities(task, *fd),
                                       std::string("the SSH agent's list of keys"));
  auto count = co_await std::move(listing);
  if (!count) {
    ::close(*fd);
    if (is_timeout(count.error())) co_return std::unexpected(no_answer());
    co_return std::unexpected(count.error());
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
  // From here the library owns the socket and reads it blocking; the watchdog bounds
  // each call and carries the owner's cancel to it.
  AgentWatchdog watchdog(*fd, task.prompter().cancel);
  const Duration limit = task.timings().agent_sign;
  auto rc = co_await session.call(task, SSH_AUTH_AGAIN, [s, &watchdog, limit] {
    watchdog.arm(limit);
    int r = ssh_userauth_agent(s, nullptr);
    watchdog.disarm();
    return r;
  });
  if (watchdog.fired() == AgentWatchdog::Fired::Cancelled) co_return std::unexpected(cancelled_error());
  if (watchdog.fired() == AgentWatchdog::Fired::TimedOut) co_return std::unexpected(no_answer());
  if (!rc) co_return std::unexpected(rc.error());
  switch (*rc) {
    case SSH_AUTH_SUCCESS: co_return LoginOutcome{true};
    case SSH_AUTH_DENIED: co_return LoginOutcome{false, ssh_userauth_list(s, nullptr), false};
    case SSH_AUTH_PARTIAL: co_return LoginOutcome{false, ssh_userauth_list(s, nullptr), true};
    default: co_return std::unexpected(Error(AgentError{AgentError::Kind::Unsigned}));
  }
}

}  // namespace korvane::ssh
