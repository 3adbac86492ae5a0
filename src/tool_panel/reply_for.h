#pragma once

// A one-off command's reply for a widget that is no panel (a details dialog, folder
// following): `done` gets it on the UI loop by one posted wake-up, never after `owner` is
// gone, and the wait goes with `owner`.
//
//   read_output_for(this, port->run(command), [this](ExecOutcome o) { show(o); });

#include <functional>

#include "tool_panel/terminal_port.h"

class QObject;

namespace korvane::tool_panel {

// Without a reply `done` gets NoAnswer at once.
void read_reply_for(QObject* owner, PendingReply reply, std::function<void(terminal::ExecReplyOutcome)> done);
void read_output_for(QObject* owner, PendingReply reply, std::function<void(terminal::ExecOutcome)> done);

}  // namespace korvane::tool_panel
