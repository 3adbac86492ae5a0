#pragma once

// Opens the byte stream of a connection's route and hands the session set-up a
// connected file descriptor.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <string>

#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/error.h"
#include "ssh/connection/session.h"

namespace korvane::ssh {

class ConnectionTask;

// Resolves the host and tries its addresses in order; a connected TCP socket with
// TCP_NODELAY set, or the failure of the last address.
asio::awaitable<Result<int>> connect_tcp(ConnectionTask& task, const std::string& host, std::uint16_t port);

// Opens a "direct-tcpip" channel on a jump host's session to the next hop.
asio::awaitable<Result<ssh_channel>> open_jump_channel(ConnectionTask& task, SshSession& session,
                                                       const std::string& name, const std::string& host,
                                                       std::uint16_t port);

// The stream to the plan's target along its route, each step under the route
// step's time limit. A proxy-command route is not a stream of this kind.
asio::awaitable<Result<RouteStream>> follow_route(ConnectionTask& task, const ConnectPlan& plan,
                                                  const ConnectRequest& request,
                                                  std::shared_ptr<keychain::SecretSource> secrets);

// follow_route for a connection that only needs the byte stream (telnet): a
// proxy-command route is then the command's standard input and output.
asio::awaitable<Result<RouteStream>> follow_stream_route(ConnectionTask& task, const ConnectPlan& plan,
                                                         const ConnectRequest& request,
                                                         std::shared_ptr<keychain::SecretSource> secrets);

}  // namespace korvane::ssh
