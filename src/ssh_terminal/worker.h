#pragma once

// The SSH member of the terminal transports. The factory is made once per tab; each
// start (the first and every reconnect) gets a fresh run, whose run() owns one libssh
// session on the calling thread (the engine's "korvane-terminal-transport") inside a
// single-threaded Asio runtime. Nothing else touches that session: other threads reach
// it only through the terminal's command channel, and what they get back for SFTP is
// one end of a socket pair that the runtime pumps.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/connection/timed_step.h"
#include "ssh/prompt.h"
#include "terminal/transport.h"

namespace korvane::ssh_terminal {

// The session's time limits; tests shorten them.
struct TerminalTimings {
  ssh::Duration connect = std::chrono::seconds(30);  // route, handshake and login, not counting questions
  ssh::Duration request = std::chrono::seconds(10);  // each request beside the shell
  ssh::Duration latency_period = std::chrono::seconds(5);
  ssh::Duration close = std::chrono::seconds(2);
  ssh::Duration lost_report = std::chrono::seconds(2);
  ssh::Timings steps;
};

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
struct NetworkSession {
  asio::any_io_executor executor;
  std::shared_ptr<ssh::Prompter> handler;
  base::Receiver<terminal::TransportCommand> commands;  // ends when the terminal's do
  terminal::EventSender events;
};
// The session: no value when it ended in one of its ordinary ways, else the finished
// user text of why it could not start.
using NetworkSessionBody = std::function<asio::awaitable<std::optional<std::string>>(NetworkSession)>;

std::expected<void, terminal::TransportError> run_network_worker(terminal::CommandReceiver commands,
                                                                 terminal::EventSender events,
                                                                 NetworkSessionBody session);

class SshTransportFactory final : public terminal::TransportFactory {
 public:
  SshTransportFactory(ssh::ConnectRequest request, ssh::ConnectPlan plan, std::vector<std::string> login_commands = {},
                      TerminalTimings timings = {});
  std::unique_ptr<terminal::TransportRun> make_transport() override;
  const std::vector<std::string>& login_commands() const override { return login_commands_; }
  // The runs made from now on also offer the old algorithms (the user allowed them).
  void allow_legacy_algorithms() { legacy_allowed_ = true; }

 private:
  ssh::ConnectRequest request_;
  ssh::ConnectPlan plan_;
  std::atomic<bool> legacy_allowed_{false};
  std::vector<std::string> login_commands_;
  TerminalTimings timings_;
};

class SshTransportRun final : public terminal::TransportRun {
 public:
  SshTransportRun(ssh::ConnectRequest request, ssh::ConnectPlan plan, TerminalTimings timings)
      : request_(std::move(request)), plan_(std::move(plan)), timings_(timings) {}
  std::expected<void, terminal::TransportError> run(terminal::TerminalSize size, terminal::CommandReceiver commands,
                                                    terminal::EventSender events) override;

 private:
  ssh::ConnectRequest request_;
  ssh::ConnectPlan plan_;
  TerminalTimings timings_;
};

}  // namespace korvane::ssh_terminal
