#pragma once

// The route of an SSH connection: net's steps, and the jump hosts' SSH sessions with
// their forwarding channels.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "net/route.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/error.h"
#include "ssh/connection/session.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

using net::connect_tcp;
using net::RouteStream;

// Opens a "direct-tcpip" channel on a jump host's session to the next hop.
asio::awaitable<Result<ssh_channel>> open_jump_channel(ConnectionTask& task, SshSession& session,
                                                       const std::string& name, const std::string& host,
                                                       std::uint16_t port);

// The stream to the plan's target along its route, each step under the route
// step's time limit. A proxy-command route is not a stream of this kind.
asio::awaitable<Result<RouteStream>> follow_route(ConnectionTask& task, const ConnectPlan& plan,
                                                  const ConnectRequest& request,
                                                  std::shared_ptr<keychain::SecretSource> secrets);

// The jump hosts' step for a connection that is not SSH (telnet), with the context's
// known hosts, agent and saved secrets.
std::shared_ptr<const net::JumpStep> lend_jump_step(ConnectionContext context);

}  // namespace korvane::ssh
