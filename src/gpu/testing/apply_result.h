#pragma once

// For tests: a probe's outcome parsed and filed in one step on the caller's thread,
// where the panel parses off the UI thread and files on it.

#include <chrono>
#include <optional>
#include <string>

#include "gpu/linux.h"
#include "gpu/reading.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"
#include "tool_panel/testing/parse_text.h"

namespace korvane::gpu {

inline std::optional<std::chrono::milliseconds> apply_gpu_result(TerminalGpus& record,
                                                                 const terminal::ExecOutcome& outcome) {
  auto parse = [](std::string text) { return parse_gpu_probe(text); };
  return file_gpu_reading(record, tool_panel::parse_text(outcome, parse));
}

}  // namespace korvane::gpu
