#pragma once

// For tests: one outcome parsed and filed in one step on the caller's thread, where the
// panel parses off the UI thread and files on it.

#include <chrono>
#include <cstdint>

#include "processes/model.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::processes {

// The wait before the next refresh, as file_processes gives it.
inline std::chrono::seconds apply_process_probe(ProcessTerminalState& state, const terminal::ExecReplyOutcome& outcome,
                                                std::uint64_t generation, std::int64_t now) {
  auto parse = [&](const terminal::ExecOutput& output) {
    return read_processes(output, state.baseline, generation, now);
  };
  return file_processes(state, tool_panel::parse_reply(outcome, parse));
}

}  // namespace korvane::processes
