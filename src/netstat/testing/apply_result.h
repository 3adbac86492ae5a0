#pragma once

// For tests: one outcome parsed and filed in one step on the caller's thread, where the
// panel parses off the UI thread and files on it.

#include "netstat/model.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::netstat {

// True when the listing should be tried again in 2 s (no answer).
inline bool apply_socket_result(TerminalSockets& record, const terminal::ExecReplyOutcome& outcome) {
  return file_socket_result(record, tool_panel::parse_reply(outcome, read_socket_output));
}

}  // namespace korvane::netstat
