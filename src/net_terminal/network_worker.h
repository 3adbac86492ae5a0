#pragma once

// The network worker of a terminal, for SSH and telnet alike. It builds a
// single-threaded runtime on the calling thread (the engine's transport thread), makes
// the connection's question handler (its questions go to the terminal as Prompt
// events), starts the dispatcher task, which awaits the terminal's commands on the
// runtime, runs the session until it returns and then drops whatever is left in the
// runtime (the commands' receiving end with it). The dispatcher hands each answer to its
// waiting question at once, even while the session is still connecting, and on Close
// (or the end of the terminal's commands) raises the handler's close flag first, so
// that a connection step that waits gives up; every other command goes on to the
// session's own queue.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/prompt.h"
#include "terminal/transport.h"

namespace korvane::net_terminal {

struct NetworkSession {
  asio::any_io_executor executor;
  std::shared_ptr<net::Prompter> handler;
  base::Receiver<terminal::TransportCommand> commands;  // ends when the terminal's do
  terminal::EventSender events;
};
// The session: no value when it ended in one of its ordinary ways, else the finished
// user text of why it could not start.
using NetworkSessionBody = std::function<asio::awaitable<std::optional<std::string>>(NetworkSession)>;

std::expected<void, terminal::TransportError> run_network_worker(terminal::CommandReceiver commands,
                                                                 terminal::EventSender events,
                                                                 NetworkSessionBody session);

}  // namespace korvane::net_terminal
