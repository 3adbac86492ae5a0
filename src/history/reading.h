#pragma once

// The history probe (one `sh -c` script that finds the host's bash, zsh and fish history
// files, picks one and prints its last 512 KiB) and the reading of its reply into a
// terminal's record.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "history/model.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::history {

inline constexpr std::uint64_t kHistoryTailBytes = 524288;

// `wanted`: the host's chosen file; one the path rule rejects counts as none.
std::string history_probe_command(const std::optional<std::string>& wanted);

// The probe's output read: a snapshot, or what kept it from one. For any thread.
using HistoryRead =
    std::variant<std::shared_ptr<const HistorySnapshot>, history_problem::Missing, history_problem::Unsupported>;
HistoryRead read_history_output(const terminal::ExecOutput& output);
using ParsedHistory = tool_panel::ParsedReply<HistoryRead>;
// Files the probe's parsed reply: a snapshot, or the problem beside the last good one.
void file_history_reply(TerminalHistory& record, ParsedHistory parsed);

// The line after the first line that is `marker` (both trimmed); none without one.
std::optional<std::string> line_after_marker(std::string_view text, std::string_view marker);
// `path` with the home folder written "~/".
std::string display_path(std::string_view path, const std::optional<std::string>& home);
std::optional<HistoryCandidate> parse_found_line(std::string_view line, const std::optional<std::string>& home);

struct RawEntry {
  std::string command;
  std::optional<std::uint64_t> time;
};
std::vector<RawEntry> read_bash(std::string_view bytes);
std::vector<RawEntry> read_zsh(std::string_view bytes);
std::vector<RawEntry> read_fish(std::string_view bytes);
// Newest first, each command once with the time of its newest run.
std::vector<HistoryEntry> collapse_repeats(std::vector<RawEntry> raw);

}  // namespace korvane::history
