/*
 * Turns a connection plan's route into one byte stream to the target. Direct and proxy routes are
 * handed to net; a jump route is walked hop by hop, where each hop's SSH session runs over the
 * stream from the hop before and yields a forwarding channel bridged into the next stream. Each
 * bridge takes over its session, so the last stream keeps the whole chain open. Failures are
 * wrapped to name the hop they came from. The same walk is also lent to connections that are not
 * SSH.
 */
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
#include "net/proxy.h"
#include "net/route.h"
#include "ssh/route/proxy_command.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {
// On success the caller owns the channel; on failure it is freed here. A server's refusal or a
// timeout comes back as a JumpForward error, other failures of the call unwrapped.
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
  // The last two arguments are the originator reported to the server, not an address to connect
  // to.
  auto rc = co_await session.call(
      task, SSH_AGAIN, [channel, h, port] { return ssh_channel_open_forward(channel, h, port, "127.0.0.1", 0); });
  if (rc && *rc == SSH_OK) co_return channel;
  // The reason is read from the session, not the channel, so the channel can be freed first.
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
  // Zero means no reason was found; like codes other than 1 and 2, it leaves the problem at
  // ChannelFailed.
  unsigned reason = 0;
  // The marker is 7 characters long: in "channel 43 error (2) open failed" the parse starts at "2"
  // and stops at the bracket.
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

// One hop: reached, logged into and asked for the channel to the next hop.
asio::awaitable<Result<RouteStream>> follow_hop(ConnectionTask& task, const JumpHop::Present& hop, bool first,
                                                RouteStream stream, const std::string& next_host,
                                                std::uint16_t next_port, const ConnectRequest& request,
                                                std::shared_ptr<keychain::SecretSource> secrets) {
  // Only the first hop opens its own way in, by its plan's route. A later hop gets `stream`
  // already connected to it, and its own route is not looked at.
  const ConnectPlan& plan = *hop.plan;
  std::optional<ConnectedSession> through_command;
  if (first) {
    // A proxy command yields a logged-in session rather than a stream, so both the reaching and
    // the login below are skipped.
    if (const auto* command = std::get_if<ProxyCommandRoute>(&plan.route)) {
      auto connect = connect_via_proxy_command(task, command->command, plan, request, secrets, hop.name);
      auto logged_in = co_await std::move(connect);
      if (!logged_in) co_return std::unexpected(logged_in.error());
      through_command = std::move(*logged_in);
    }
  }
  if (first && !through_command) {
    // A placeholder, since a Result needs a value; both branches overwrite it.
    Result<RouteStream> reached = std::unexpected(cancelled_error());
    if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route)) {
      auto through =
          net::reach_through_proxy(task, plan.address, plan.port, proxy->proxy, secrets, request.connect_flag);
      reached = co_await std::move(through);
    } else {
      reached = co_await net::reach_directly(task, plan.address, plan.port);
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
  // The opening only borrows the session, so the session must stay here until the wait is over and
  // move into the bridge afterwards.
  auto open = open_jump_channel(task, *session->session, hop.name, next_host, next_port);
  auto limited = task.run_time_limited(task.timings().route_step, std::move(open),
                                       "the forwarding channel to " + next_host + ":" + std::to_string(next_port));
  auto channel = co_await std::move(limited);
  if (!channel) {
    // A timeout that already holds a RouteError was described by open_jump_channel. One without it
    // came from the step's own limit and gets the hop and destination added below.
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
  if (std::holds_alternative<DirectRoute>(plan.route))
    co_return co_await net::reach_directly(task, plan.address, plan.port);
  if (std::holds_alternative<ProxyCommandRoute>(plan.route))
    co_return std::unexpected(Error(RouteError{RouteError::Kind::ProxyCommandUnsupported}));
  if (const auto* proxy = std::get_if<ProxyRoute>(&plan.route)) {
    auto through =
        net::reach_through_proxy(task, plan.address, plan.port, proxy->proxy, std::move(secrets), request.connect_flag);
    co_return co_await std::move(through);
  }

  // The other routes have returned by now; std::get would throw on anything but a JumpRoute.
  const auto& hops = std::get<JumpRoute>(plan.route).hops;
  if (hops.empty()) co_return std::unexpected(Error(ConnectError{ConnectError::Kind::NoJumpHosts}));
  // The whole list is checked before the first connection, so no hop is logged into in vain and
  // the loop below can read each next hop's plan. Positions count from one: index 1 is reported as
  // jump host 2.
  for (std::size_t i = 0; i < hops.size(); ++i)
    if (hops[i].deleted()) co_return std::unexpected(Error(RouteError{RouteError::Kind::JumpDeleted, i + 1}));

  RouteStream stream;
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const auto& hop = *hops[i].hop;
    // With hops A and B, A is asked for a channel to B's address and B for one to the plan's
    // target.
    const bool last = i + 1 == hops.size();
    const std::string& next_host = last ? plan.address : hops[i + 1].hop->plan->address;
    const std::uint16_t next_port = last ? plan.port : hops[i + 1].hop->plan->port;
    // The secrets are copied for each hop because every login may need them, while the stream is
    // handed on.
    auto step = follow_hop(task, hop, i == 0, std::move(stream), next_host, next_port, request, secrets);
    auto next = co_await std::move(step);
    if (!next) {
      // A JumpForward error already names this hop, so it passes unchanged. Others, such as a
      // refused login, get the hop's name on top and stay beneath as the cause.
      const auto* route = next.error().find<RouteError>();
      if (route && route->kind == RouteError::Kind::JumpForward) co_return std::unexpected(next.error());
      co_return std::unexpected(Error(RouteError{.kind = RouteError::Kind::Jump, .name = hop.name}, next.error()));
    }
    stream = std::move(*next);
  }
  co_return stream;
}

namespace {

// Adapts follow_route to net's interface and error type. It changes nothing in itself between
// calls, so one shared const object can serve several connections.
class SshJumpStep final : public net::JumpStep {
 public:
  explicit SshJumpStep(ConnectionContext context) : context_(std::move(context)) {}

  asio::awaitable<net::Result<RouteStream>> follow(ConnectionTask& task, const ConnectPlan& plan) const override {
    // A fresh cache per connection, as an SSH terminal's own: what is typed at a hop's
    // login is remembered there, never in the saved secrets.
    ConnectRequest request = new_connect_request(context_, std::make_shared<TypedSecretCache>());
    auto followed = follow_route(task, plan, request, request.secrets);
    auto stream = co_await std::move(followed);
    if (!stream) co_return std::unexpected(to_net(stream.error()));
    co_return std::move(*stream);
  }

 private:
  ConnectionContext context_;
};

}  // namespace

std::shared_ptr<const net::JumpStep> lend_jump_step(ConnectionContext context) {
  return std::make_shared<const SshJumpStep>(std::move(context));
}

}  // namespace korvane::ssh
