#pragma once

// The connect step of every forward session (with the server's listener of a remote
// forward), and the task that carries one "forwarded-tcpip" channel to its
// destination on this computer.

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/watch.h"
#include "forward/listeners.h"
#include "forward/messages.h"
#include "forward/tasks.h"
#include "ssh/channel/forwarding.h"
#include "ssh/error.h"
#include "ssh/prompt.h"

namespace korvane::ssh {
class SshSession;
}

namespace korvane::forward {

struct ConnectStopped {};
struct ConnectDone {
  std::shared_ptr<ssh::SshSession> session;
};
// No error: the server refused to listen for a remote forward.
struct ConnectFailed {
  std::optional<ssh::Error> error;
};
using ConnectOutcome = std::variant<ConnectStopped, ConnectDone, ConnectFailed>;

// Connects (within `limit` when given) and, for a remote forward, has the server
// listen; gives way to a stop at once, and closes the clients accepted meanwhile.
asio::awaitable<ConnectOutcome> connect_and_listen(const ForwardRun& run, std::shared_ptr<ssh::Prompter> handler,
                                                   std::optional<ssh::Duration> limit, base::CancelReceiver stop,
                                                   ClientReceiver* clients);

asio::awaitable<TaskOutcome> serve_forwarded_channel(ssh::ForwardedOpen open, std::string target_host,
                                                     std::uint16_t target_port,
                                                     std::shared_ptr<ssh::SshSession> session, ForwardTimings timings);

// The request and the secrets of a forward's connections: saved secrets only, and
// nothing typed is kept, so that a reconnect asks for nothing it was not given.
ssh::ConnectRequest forward_connect_request(const ssh::ConnectionContext& context);

}  // namespace korvane::forward
