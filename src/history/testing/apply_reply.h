#pragma once

// For tests: a probe's reply parsed and filed in one step on the caller's thread, where
// the panel parses off the UI thread and files on it.

#include "history/reading.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::history {

inline void apply_history_reply(TerminalHistory& record, const terminal::ExecReplyOutcome& reply) {
  file_history_reply(record, tool_panel::parse_reply(reply, read_history_output));
}

}  // namespace korvane::history
