#pragma once

// For tests: a listing parsed and filed in one step on the caller's thread, where the
// panel parses off the UI thread and files on it.

#include <cstdint>
#include <optional>

#include "docker/docker_panel.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::docker {

inline void apply_docker_listing(DockerReading& reading, const terminal::ExecReplyOutcome& outcome,
                                 std::uint64_t session = 0, const std::optional<DockerVersions>& known = std::nullopt) {
  auto read = [&](const terminal::ExecOutput& output) { return read_docker_output(output, known); };
  file_docker_listing(reading, tool_panel::parse_reply(outcome, read), session);
}

}  // namespace korvane::docker
