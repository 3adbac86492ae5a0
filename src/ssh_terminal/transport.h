#pragma once

// The life of one SSH terminal connection: connect through the plan's route, open the
// shell with a PTY, then serve the terminal (input, resize, output, requests beside
// the shell, OS and latency probes) until the shell ends, the connection is lost or
// the tab closes. Runs inside the run's single-threaded runtime.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ssh_terminal/worker.h"

namespace korvane::ssh_terminal {

struct SessionInputs {
  ssh::ConnectRequest request;
  ssh::ConnectPlan plan;
  TerminalTimings timings;
  terminal::TerminalSize size;
  // The terminal's size as the UI has it now; the PTY request takes it. None: `size`.
  std::shared_ptr<const terminal::Slot<terminal::TerminalSize>> latest_size;
};

// No value when the session ran and ended in one of its ordinary ways; otherwise
// the finished user text of why it could not start.
asio::awaitable<std::optional<std::string>> run_ssh_terminal_session(SessionInputs inputs, NetworkSession net);

// The PTY's columns and rows as the wire takes them (held at 4294967295). libssh 0.10
// sends no pixel size with its PTY and window-change requests, so the cell size is
// not passed on.
struct PtySize {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  bool operator==(const PtySize&) const = default;
};
PtySize pty_size(const terminal::TerminalSize& size);

}  // namespace korvane::ssh_terminal
