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
#include "ssh/connection/ending.h"
#include "ssh/connection/keepalive.h"
#include "ssh/connection/timed_step.h"
#include "net_terminal/network_worker.h"
#include "ssh/prompt.h"
#include "terminal/transport.h"

namespace korvane::ssh_terminal {

// The session's time limits; tests shorten them.
struct TerminalTimings {
  ssh::Duration connect = std::chrono::seconds(30);  // route, handshake and login, not counting questions
  ssh::Duration request = std::chrono::seconds(10);  // each request beside the shell
  // The latency ping's period, and its wait for the answer; the same pings keep the
  // connection alive, at least once per keepalive interval.
  ssh::Duration latency_period = std::chrono::seconds(5);
  ssh::Duration latency_limit = ssh::kLatencyLimit;
  ssh::KeepaliveLimits keepalive = ssh::keepalive_limits();
  ssh::Duration close = std::chrono::seconds(2);
  ssh::Duration lost_report = std::chrono::seconds(2);
  ssh::Timings steps;
};

// The network worker is net_terminal's; the SSH session runs inside it.
using net_terminal::NetworkSession;
using net_terminal::NetworkSessionBody;
using net_terminal::run_network_worker;

class SshTransportFactory final : public terminal::TransportFactory {
 public:
  SshTransportFactory(ssh::ConnectRequest request, ssh::ConnectPlan plan, std::vector<std::string> login_commands = {},
                      TerminalTimings timings = {});
  std::unique_ptr<terminal::TransportRun> make_transport() override;
  // The engine reads the lines before it makes each session's run.
  const std::vector<std::string>& login_commands() const override {
    return first_session_lines_ ? *first_session_lines_ : login_commands_;
  }
  // The first session also types `line` after the login lines (the folder a duplicated
  // tab starts in); a reconnect does not.
  void add_first_session_line(std::string line);
  // The runs made from now on also offer the old algorithms (the user allowed them).
  void allow_legacy_algorithms() { legacy_allowed_ = true; }

 private:
  ssh::ConnectRequest request_;
  ssh::ConnectPlan plan_;
  std::atomic<bool> legacy_allowed_{false};
  std::vector<std::string> login_commands_;
  std::optional<std::vector<std::string>> first_session_lines_;
  TerminalTimings timings_;
};

class SshTransportRun final : public terminal::TransportRun {
 public:
  SshTransportRun(ssh::ConnectRequest request, ssh::ConnectPlan plan, TerminalTimings timings)
      : request_(std::move(request)), plan_(std::move(plan)), timings_(timings) {}
  std::expected<void, terminal::TransportError> run(terminal::TerminalSize size, terminal::CommandReceiver commands,
                                                    terminal::EventSender events) override;
  void set_latest_size(std::shared_ptr<const terminal::Slot<terminal::TerminalSize>> size) override {
    latest_size_ = std::move(size);
  }

 private:
  ssh::ConnectRequest request_;
  ssh::ConnectPlan plan_;
  TerminalTimings timings_;
  std::shared_ptr<const terminal::Slot<terminal::TerminalSize>> latest_size_;
};

}  // namespace korvane::ssh_terminal
