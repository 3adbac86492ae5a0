#include "ssh/route/route.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>

#include <cerrno>
#include <cstring>

#include "ssh/channel/bridge.h"
#include "ssh/route/proxy.h"
#include "ssh/route/proxy_command.h"
#include "ssh/route/resolve.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {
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

asio::awaitable<Result<ssh_channel>> open_jump_channel(ConnectionTask& task, SshSession& session,
                                                       const std::string& name, const std::string& host,
                                                       std::uint16_t port) {
  ssh_channel channel = ssh_channel_new(session.raw());
  if (!channel)
    co_return std::unexpected(Error(RouteError{.kind = RouteError::Kind::JumpForward,
                                               .name = name,
                                               .host = host,
                                               .port = port,
                                               .problem = JumpProblem::ChannelFailed},
                                    session.library_error()));
  ssh_session s = session.raw();
  const char* h = host.c_str();
  auto rc = co_await session.call(
      task, SSH_AGAIN, [channel, h, port] { return ssh_channel_open_forward(channel, h, port, "127.0.0.1", 0); });
  if (rc && *rc == SSH_OK) co_return channel;
  ssh_channel_free(channel);
  RouteError forward{.kind = RouteError::Kind::JumpForward,
                     .name = name,
                     .host = host,
                     .port = port,
                     .problem = JumpProblem::ChannelFailed};
  if (!rc) {
    if (!is_timeout(rc.error())) co_return std::unexpected(rc.error());
    forward.problem = JumpProblem::TimedOut;
    co_return std::unexpected(Error(forward, rc.error()));
  }
  // "Channel opening failure: channel N error (reason) text"
  std::string text = ssh_get_error(s);
  unsigned reason = 0;
  if (auto at = text.find("error ("); at != std::string::npos)
    reason = std::strtoul(text.c_str() + at + 7, nullptr, 10);
  // RFC 4254 reason codes: 1 administratively prohibited, 2 connect failed.
  if (reason == 1) forward.problem = JumpProblem::Prohibited;
  if (reason == 2) {
    forward.problem = JumpProblem::ConnectFailed;
    // Reads like a refused direct connection.
    co_return std::unexpected(Error(forward, Error(IoError{ECONNREFUSED, text_of(forward)})));
  }
  co_return std::unexpected(Error(forward, session.library_error()));
}

namespace {

asio::awaitable<Result<RouteStream>> reach_through_proxy(ConnectionTask& task, const std::string& address,
                                                         std::uint16_t port, const ProxySettings& proxy,
                                                         const ConnectRequest& request,
                                                         std::shared_ptr<keychain::SecretSource> secrets) {
  auto connect = connect_via_proxy(task, address, port, proxy, std::move(secrets), request.connect_flag);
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

// One hop: reached, logged into and asked for the channel to the next hop.
asio::awaitable<Result<RouteStream>> follow_hop(ConnectionTask& task, const JumpHop::Present& hop, bool first,
                                                RouteStream stream, const std::string& next_host,
                                                std::uint16_t next_port, const ConnectRequest& request,
                                                std::shared_ptr<keychain::SecretSource> secrets) {
  const ConnectPlan& plan = *hop.plan;
  std::optional<ConnectedSession> through_command;
  if (first) {
    if (const auto* command = std::get_if<ProxyCommandRoute>(&plan.route)) {
      auto connect = connect_via_proxy_command(task, command->command, plan, request, secrets, hop.name);
      auto logged_in = co_await std::move(connect);
      if (!logged_in) co_return std::unexpected(logged_in.error());
      through_command = std::move(*logged_in);
    }
  }
  if (first && !through_command) {
    Result<RouteStream> reached = std::unexpected(cancelled_error());
    if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route)) {
      auto through = reach_through_proxy(task, plan.address, plan.port, proxy->proxy, request, secrets);
      reached = co_await std::move(through);
    } else {
      reached = co_await reach_directly(task, plan.address, plan.port);
    }
    if (!reached) co_return std::unexpected(reached.error());
    stream = std::move(*reached);
  }
  Result<ConnectedSession> session = std::unexpected(cancelled_error());
  if (through_command) {
    session = std::move(*through_command);
  } else {
    auto establish = establish_session(task, std::move(stream), request, plan, std::move(secrets),
                                       task.timings().handshake, hop.name);
    session = co_await std::move(establish);
  }
  if (!session) co_return std::unexpected(session.error());
  auto open = open_jump_channel(task, *session->session, hop.name, next_host, next_port);
  auto limited = task.run_time_limited(task.timings().route_step, std::move(open),
                                       "the forwarding channel to " + next_host + ":" + std::to_string(next_port));
  auto channel = co_await std::move(limited);
  if (!channel) {
    if (!is_timeout(channel.error()) || channel.error().find<RouteError>()) co_return std::unexpected(channel.error());
    co_return std::unexpected(Error(RouteError{.kind = RouteError::Kind::JumpForward,
                                               .name = hop.name,
                                               .host = next_host,
                                               .port = next_port,
                                               .problem = JumpProblem::TimedOut},
                                    channel.error()));
  }
  co_return bridge_channel(task.executor(), std::move(session->session), *channel);
}

}  // namespace

asio::awaitable<Result<RouteStream>> follow_route(ConnectionTask& task, const ConnectPlan& plan,
                                                  const ConnectRequest& request,
                                                  std::shared_ptr<keychain::SecretSource> secrets) {
  if (std::holds_alternative<DirectRoute>(plan.route)) co_return co_await reach_directly(task, plan.address, plan.port);
  if (std::holds_alternative<ProxyCommandRoute>(plan.route))
    co_return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommandUnsupported}));
  if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route)) {
    auto through = reach_through_proxy(task, plan.address, plan.port, proxy->proxy, request, std::move(secrets));
    co_return co_await std::move(through);
  }

  const auto& hops = std::get<JumpRoute>(plan.route).hops;
  if (hops.empty()) co_return std::unexpected(Error(ConnectError{ConnectError::Kind::NoJumpHosts}));
  for (std::size_t i = 0; i < hops.size(); ++i)
    if (hops[i].deleted()) co_return std::unexpected(Error(RouteError{RouteError::Kind::JumpDeleted, i + 1}));

  RouteStream stream;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const auto& hop = *hops[i].hop;
    const bool last = i + 1 == hops.size();
    const std::string& next_host = last ? plan.address : hops[i + 1].hop->plan->address;
    const std::uint16_t next_port = last ? plan.port : hops[i + 1].hop->plan->port;
    auto step = follow_hop(task, hop, i == 0, std::move(stream), next_host, next_port, request, secrets);
    auto next = co_await std::move(step);
    if (!next) {
      const auto* route = next.error().find<RouteError>();
      if (route && route->kind == RouteError::Kind::JumpForward) co_return std::unexpected(next.error());
      co_return std::unexpected(Error(RouteError{.kind = RouteError::Kind::Jump, .name = hop.name}, next.error()));
    }
    stream = std::move(*next);
  }
  co_return stream;
}

asio::awaitable<Result<RouteStream>> follow_stream_route(ConnectionTask& task, const ConnectPlan& plan,
                                                         const ConnectRequest& request,
                                                         std::shared_ptr<keychain::SecretSource> secrets) {
  if (const auto* command = std::get_if<ProxyCommandRoute>(&plan.route)) {
    auto opened = open_proxy_command_stream(task, command->command, plan);
    co_return co_await std::move(opened);
  }
  co_return co_await follow_route(task, plan, request, std::move(secrets));
}

}  // namespace korvane::ssh
