#pragma once

// The listening sockets of a local or dynamic forward, made by hand: a port that another
// program holds must fail as in use, not be shared; address reuse only on Linux, where it
// lets a restart bind over the forward's own connections in TIME-WAIT and never a second
// listener; IPV6_V6ONLY on IPv6 so that [::] and 0.0.0.0 are two sockets, backlog 128.
// Their accept loops feed one client queue.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "forward/connections.h"
#include "forward/errors.h"
#include "ssh/connection/timed_step.h"

namespace korvane::forward {

using ClientSender = base::Sender<AcceptedClient>;
using ClientReceiver = base::Receiver<AcceptedClient>;

struct Bound {
  std::vector<std::shared_ptr<asio::ip::tcp::acceptor>> listeners;
};
struct BindFailed {
  FailureText text;
};
struct BindStopped {};
using BindOutcome = std::variant<Bound, BindFailed, BindStopped>;

// Resolves the bind host (under the task's cancel signal) and listens on every address
// it gives; at least one socket, or the failure text.
asio::awaitable<BindOutcome> bind_listeners(ssh::ConnectionTask& task, const std::string& bind_host,
                                            std::uint16_t bind_port);

// Accepts until the queue has no receiver; a failed accept is retried after `retry`.
asio::awaitable<TaskOutcome> run_accept_loop(std::shared_ptr<asio::ip::tcp::acceptor> listener, ClientSender queue,
                                             ssh::Duration retry);

}  // namespace korvane::forward
