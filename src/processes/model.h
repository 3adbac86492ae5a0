#pragma once

// What the processes panel keeps: one record per process of a snapshot, the snapshot of
// one refresh with its search texts, the per-terminal state a refresh writes (the CPU
// baseline of the connection, the last snapshot, what went wrong), and the list's order.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "processes/script.h"
#include "terminal/remote_exec.h"
#include "tool_panel/parsed_reply.h"

namespace korvane::processes {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;
  std::optional<std::string> user;
  ProcessState state = ProcessState::Misc;
  std::string state_code;
  std::optional<std::string> terminal;
  std::int64_t priority = 0;
  std::int64_t nice = 0;
  std::uint64_t threads = 0;
  std::uint64_t virtual_memory = 0;
  std::uint64_t memory = 0;
  float memory_percent = 0;
  // The share of one CPU since the connection's previous snapshot; none in its first
  // snapshot.
  std::optional<float> cpu_percent;
  std::chrono::duration<double> cpu_time{0};
  std::chrono::duration<double> elapsed{0};
  std::int64_t started = 0;  // Unix seconds
  // Tells this process from a later one that reuses its pid.
  std::uint64_t start_ticks = 0;
};

// A process of a list, told from a later one that reuses its pid.
struct ProcessKey {
  std::uint32_t pid = 0;
  std::uint64_t start_ticks = 0;
  auto operator<=>(const ProcessKey&) const = default;
};

struct ProcessSnapshot {
  std::vector<ProcessEntry> entries;
  // Per entry: "name pid user", lower-cased once for the search.
  std::vector<std::string> search_texts;
  bool truncated = false;
};

namespace process_notice {
struct NotConnected {
  bool operator==(const NotConnected&) const = default;
};
struct Unsupported {
  std::optional<std::string> system;
  bool operator==(const Unsupported&) const = default;
};
struct Failed {
  std::string error;
  bool operator==(const Failed&) const = default;
};
}  // namespace process_notice
using ProcessNotice = std::variant<process_notice::NotConnected, process_notice::Unsupported, process_notice::Failed>;

// (pid, start ticks) -> CPU ticks of the last good snapshot of a connection.
using CpuBaseline = std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t>;

// What a reading needs of the one before on the same connection; shared, not copied, so
// the parse can take it off the UI thread.
struct ProcessBaseline {
  std::optional<std::uint64_t> connection_generation;
  std::shared_ptr<const CpuBaseline> cpu_ticks;  // none before the connection's first snapshot
  double uptime = 0;
};

struct ProcessTerminalState {
  std::optional<ProcessNotice> notice;
  ProcessBaseline baseline;
  std::shared_ptr<const ProcessSnapshot> snapshot;
  // The command lines read for processes whose name repeats, joined by spaces.
  std::map<ProcessKey, std::string> command_lines;
};

// One output read into a snapshot and the baseline it leaves for the next, with the wait
// before that: 2 s until CPU figures come, 15 s once they do.
struct ProcessReading {
  std::shared_ptr<const ProcessSnapshot> snapshot;
  ProcessBaseline baseline;
  std::chrono::seconds next{0};
};
using ParsedProcesses = tool_panel::ParsedReply<std::variant<ProcessReading, ProcessesUnsupported>>;

// Pure, for any thread: the output against the baseline before it, at `generation` of the
// connection; `now` in Unix seconds.
std::variant<ProcessReading, ProcessesUnsupported> read_processes(const terminal::ExecOutput& output,
                                                                  const ProcessBaseline& before,
                                                                  std::uint64_t generation, std::int64_t now);
// Stores a parsed reply; gives the wait before the next refresh (2 s while not connected,
// 15 s after a failure).
std::chrono::seconds file_processes(ProcessTerminalState& state, ParsedProcesses parsed);

enum class SortKey : std::uint8_t { Memory, Cpu };
struct ProcessSort {
  SortKey key = SortKey::Memory;
  bool descending = true;
  bool operator==(const ProcessSort&) const = default;
};
// The same key again flips the direction; another key sorts most first.
ProcessSort choose_sort(ProcessSort sort, SortKey key);
bool compare_process_entries(const ProcessSort& sort, const std::vector<ProcessEntry>& entries, std::size_t i,
                             std::size_t j);
// The indices of the entries whose search text holds the query (trimmed and lower-cased
// here), in the sort's order.
std::vector<std::size_t> visible_rows(const ProcessSnapshot& snapshot, std::string_view query, const ProcessSort& sort);

// `rows` (of `snapshot`, in the sort's order) placed as a list showed `shown`: a process it
// showed keeps its place among the others it showed, and those new to it follow in the
// order of `rows`. A refresh under the pointer thus moves no card it leaves in the list.
std::vector<std::size_t> keep_shown_order(const std::vector<ProcessKey>& shown, const ProcessSnapshot& snapshot,
                                          std::vector<std::size_t> rows);

// Local "%Y-%m-%d %H:%M:%S"; empty outside the calendar.
std::string format_start_time(std::int64_t started);

}  // namespace korvane::processes
