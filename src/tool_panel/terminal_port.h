#pragma once

// What a tool panel may do on the terminal it follows, and nothing more: run a command on
// the terminal's own connection and tell the terminal's sessions apart. The workspace
// builds the port over the terminal's view (`terminal_port`); a test gives one of its own.
//
//   auto reply = target->port->run(listing_command());   // none: not connected
//   reads_.read_reply(std::move(reply), [this, key](ExecReplyOutcome o) { file(key, o); });

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "terminal/remote_exec.h"

namespace korvane::terminal {
class TerminalView;
}

namespace korvane::tool_panel {

using PendingReply = std::optional<terminal::ReplyReceiver<terminal::ExecReply>>;

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;
  // Sends `command` on the terminal's connection: none while the terminal cannot run
  // commands (not running, or gone).
  virtual PendingReply run(std::string command) = 0;
  // The terminal's current session: a reading taken before a reconnect is told from one
  // taken after it. 0 once the terminal is gone.
  virtual std::uint64_t session() const = 0;
};

// The port of a terminal view. It may outlive the view, and then runs nothing.
std::shared_ptr<TerminalPort> terminal_port(terminal::TerminalView& view);

}  // namespace korvane::tool_panel
