#pragma once

// For tests: one probe's outcome parsed and stored in one step on the caller's thread,
// where the panel parses off the UI thread and stores on it.

#include <cstdint>
#include <string>

#include "monitor/monitor_panel.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"
#include "tool_panel/testing/parse_text.h"

namespace korvane::monitor {

inline void store_monitor_result(MonitorState& state, const terminal::ExecOutcome& outcome, std::uint64_t generation,
                                 Instant now) {
  auto parse = [](std::string text) { return parse_monitor_probe(text); };
  store_monitor_reading(state, tool_panel::parse_text(outcome, parse), generation, now);
}

}  // namespace korvane::monitor
