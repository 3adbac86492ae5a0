#include "ssh/connection/ending.h"

#include <libssh/libssh.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>

#include <cerrno>

#include "ssh/connection/session.h"

namespace korvane::ssh {
namespace {

// libssh offers no plain global request with a reply. Cancelling a remote forward
// that cannot exist is answered by every server (with a refusal) and changes
// nothing on it.
constexpr const char* kPingAddress = "ping.korvane.invalid";

// Reads until the server has closed its side; true then, an error when the
// connection breaks otherwise or a limit ends the wait.
asio::awaitable<Result<bool>> wait_closed(ConnectionTask& task, int fd) {
  const int copy = ::dup(fd);
  if (copy < 0) co_return std::unexpected(io_error(errno));
  asio::posix::stream_descriptor sd(task.executor(), copy);
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(sd.native_handle(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) co_return true;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) co_return std::unexpected(io_error(errno));
    if (n > 0) continue;
    auto wake = co_await task.wait_fd(sd, false);
    if (wake == ConnectionTask::Wake::Cancelled) co_return std::unexpected(cancelled_error());
    if (wake == ConnectionTask::Wake::TimedOut) co_return std::unexpected(task.timed_out());
  }
}

}  // namespace

asio::awaitable<bool> ping_server(ConnectionTask& task, SshSession& session, Duration limit) {
  ssh_session raw = session.raw();
  auto rc = co_await task.run_time_limited<int>(
      limit, session.call(task, SSH_AGAIN, [raw] { return ssh_channel_cancel_forward(raw, kPingAddress, 0); }));
  if (!rc) co_return false;
  co_return *rc == SSH_OK || ssh_get_error_code(raw) == SSH_REQUEST_DENIED;
}

asio::awaitable<void> end_session(ConnectionTask& task, std::shared_ptr<SshSession> session, std::string description,
                                  EndingLimits limits) {
  if (!session) co_return;
  co_await ping_server(task, *session, limits.ping);
  ssh_session raw = session->raw();
  // Our descriptor: the library may have closed its own, whose number another
  // socket may hold now.
  const int fd = session->descriptor().native_handle();
  // libssh writes an empty language tag; it offers no way to set one.
  ssh_session_set_disconnect_message(raw, description.c_str());
  ssh_disconnect(raw);
  if (fd >= 0) co_await task.run_time_limited<bool>(limits.disconnect, wait_closed(task, fd));
}

asio::awaitable<std::optional<Duration>> measure_latency(ConnectionTask& task, SshSession& session, Duration limit) {
  const auto start = std::chrono::steady_clock::now();
  if (!co_await ping_server(task, session, limit)) co_return std::nullopt;
  co_return std::max(Duration::zero(), std::chrono::steady_clock::now() - start);
}

}  // namespace korvane::ssh
