#pragma once

// Opens the byte stream of a connection's route: straight to the target, through an
// HTTP or SOCKS5 proxy, or over a proxy command. Jump hosts are SSH logins: the SSH
// library lends the step that follows them.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "keychain/secret_id.h"
#include "net/connect_plan.h"
#include "net/error.h"

namespace korvane::net {

class ConnectionTask;

// An opened byte stream: a connected descriptor and whatever must live as long
// as it (the jump hosts' sessions behind a forwarding channel, a proxy command).
struct RouteStream {
  int fd = -1;
  std::shared_ptr<void> carrier;
};

// The step through a plan's jump hosts, lent by the library that logs into them.
class JumpStep {
 public:
  virtual ~JumpStep() = default;
  virtual asio::awaitable<Result<RouteStream>> follow(ConnectionTask& task, const ConnectPlan& plan) const = 0;
};

// Resolves the host and tries its addresses in order; a connected TCP socket with
// TCP_NODELAY set, or the failure of the last address.
asio::awaitable<Result<int>> connect_tcp(ConnectionTask& task, const std::string& host, std::uint16_t port);

// connect_tcp under the route step's time limit; a failure other than a cancel or a
// time-out is `Unreachable` over its cause.
asio::awaitable<Result<RouteStream>> reach_directly(ConnectionTask& task, const std::string& address,
                                                    std::uint16_t port);

// The tunnel through the proxy under the route step's time limit.
asio::awaitable<Result<RouteStream>> reach_through_proxy(ConnectionTask& task, const std::string& address,
                                                         std::uint16_t port, const ProxySettings& proxy,
                                                         std::shared_ptr<keychain::SecretSource> secrets,
                                                         bool connect_flag);

// The byte stream to the plan's target for a connection that is not SSH (telnet): a
// proxy-command route is the command's standard input and output, a jump route goes
// through `jumps` (without one it has no hosts to go through). `secrets` hold the
// proxy's password.
asio::awaitable<Result<RouteStream>> follow_stream_route(ConnectionTask& task, const ConnectPlan& plan,
                                                         std::shared_ptr<keychain::SecretSource> secrets,
                                                         bool connect_flag, const JumpStep* jumps);

}  // namespace korvane::net
