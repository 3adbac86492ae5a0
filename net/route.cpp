#include "net/route.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>

#include <cerrno>

#include "net/proxy.h"
#include "net/proxy_command.h"
#include "net/resolve.h"
#include "net/timed_step.h"

namespace korvane::net {
namespace {

// One address: connected socket, the socket error, or a cancel/time-out error.
asio::awaitable<Result<int>> connect_one(ConnectionTask& task, const ResolvedAddress& addr) {
  int fd = ::socket(addr.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) co_return std::unexpected(io_error(errno));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr.storage), addr.length) == 0) co_return fd;
  if (errno != EINPROGRESS) {
    int err = errno;
    ::close(fd);
    co_return std::unexpected(io_error(err));
  }
  asio::posix::stream_descriptor sd(task.executor(), fd);
  auto wake = co_await task.wait_fd(sd, true);
  sd.release();
  if (wake != ConnectionTask::Wake::Ready) {
    ::close(fd);
    co_return std::unexpected(wake == ConnectionTask::Wake::Cancelled ? cancelled_error() : task.timed_out());
  }
  int err = 0;
  socklen_t len = sizeof err;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  if (err != 0) {
    ::close(fd);
    co_return std::unexpected(io_error(err));
  }
  co_return fd;
}

}  // namespace

asio::awaitable<Result<int>> connect_tcp(ConnectionTask& task, const std::string& host, std::uint16_t port) {
  auto resolved = co_await resolve_host(task, host, port);
  if (!resolved) co_return std::unexpected(resolved.error());
  std::optional<Error> last;
  for (const auto& addr : *resolved) {
    auto fd = co_await connect_one(task, addr);
    if (fd) {
      int one = 1;
      ::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Give up on a peer that stops acknowledging for 150 s.
      unsigned int user_timeout = 150000;
      ::setsockopt(*fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, sizeof user_timeout);
      co_return *fd;
    }
    if (fd.error().get<ConnectError>() || is_timeout(fd.error())) co_return std::unexpected(fd.error());
    last = fd.error();
  }
  co_return std::unexpected(*last);
}

asio::awaitable<Result<RouteStream>> reach_through_proxy(ConnectionTask& task, const std::string& address,
                                                         std::uint16_t port, const ProxySettings& proxy,
                                                         std::shared_ptr<keychain::SecretSource> secrets,
                                                         bool connect_flag) {
  auto connect = connect_via_proxy(task, address, port, proxy, std::move(secrets), connect_flag);
  // Built first: g++ 12 mishandles temporaries with destructors inside co_await.
  auto limited =
      task.run_time_limited(task.timings().route_step, std::move(connect),
                            "the connection through the proxy at " + proxy.address + ":" + std::to_string(proxy.port));
  auto fd = co_await std::move(limited);
  if (!fd) co_return std::unexpected(fd.error());
  co_return RouteStream{*fd, nullptr};
}

asio::awaitable<Result<RouteStream>> reach_directly(ConnectionTask& task, const std::string& address,
                                                    std::uint16_t port) {
  auto connect = connect_tcp(task, address, port);
  auto limited = task.run_time_limited(task.timings().route_step, std::move(connect),
                                       "the connection to " + address + ":" + std::to_string(port));
  auto fd = co_await std::move(limited);
  if (fd) co_return RouteStream{*fd, nullptr};
  if (fd.error().get<ConnectError>() || is_timeout(fd.error())) co_return std::unexpected(fd.error());
  co_return std::unexpected(Error(ConnectError{ConnectError::Kind::Unreachable, address, port}, fd.error()));
}

asio::awaitable<Result<RouteStream>> follow_stream_route(ConnectionTask& task, const ConnectPlan& plan,
                                                         std::shared_ptr<keychain::SecretSource> secrets,
                                                         bool connect_flag, const JumpStep* jumps) {
  if (const auto* command = std::get_if<ProxyCommandRoute>(&plan.route)) {
    auto opened = open_proxy_command_stream(task, command->command, plan);
    co_return co_await std::move(opened);
  }
  if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route)) {
    auto through = reach_through_proxy(task, plan.address, plan.port, proxy->proxy, std::move(secrets), connect_flag);
    co_return co_await std::move(through);
  }
  if (std::holds_alternative<JumpRoute>(plan.route)) {
    if (!jumps) co_return std::unexpected(Error(ConnectError{ConnectError::Kind::NoJumpHosts}));
    auto followed = jumps->follow(task, plan);
    co_return co_await std::move(followed);
  }
  co_return co_await reach_directly(task, plan.address, plan.port);
}

}  // namespace korvane::net
