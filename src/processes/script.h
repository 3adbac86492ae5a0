#pragma once

// The processes script and the reading of its output: one shell command that prints the
// host's uptime, memory total, clock rate, page size, users and one line per process
// ("<uid> <stat line>"), and the parser that turns each such line into a record. Read by
// grep and one awk where the host has both, which send the stat line only up to the
// resident size and leave out kernel threads; by the shell alone, whole lines, elsewhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "terminal/remote_exec.h"
#include "tool_panel/script_format.h"

namespace korvane::processes {

// The most /proc entries the script looks at.
inline constexpr std::size_t kProcessLimit = 2500;

std::string process_script(std::size_t limit = kProcessLimit);

enum class ProcessState : std::uint8_t { Running, Sleeping, Uninterruptible, Stopped, Zombie, Idle, Misc };
ProcessState process_state_from_code(std::string_view code);

struct ProcessStat {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string name;
  std::optional<std::string> user;
  ProcessState state = ProcessState::Misc;
  std::string state_code;  // the state letter and the flags ps shows: "<" or "N", "s", "l", "+"
  std::optional<std::string> terminal;
  std::int64_t priority = 0;
  std::int64_t nice = 0;
  std::uint64_t threads = 0;
  std::uint64_t virtual_memory = 0;  // bytes
  std::uint64_t memory = 0;          // resident bytes
  std::uint64_t start_ticks = 0;     // after boot
  std::uint64_t cpu_ticks = 0;       // user plus system
};

struct ProcessProbe {
  std::vector<ProcessStat> stats;
  double uptime = 0;               // seconds
  std::uint64_t memory_total = 0;  // bytes; 0 when missing
  std::uint64_t clock_ticks = 100;
  bool truncated = false;
};
// The host has no readable /proc: the system name uname printed, if any.
struct ProcessesUnsupported {
  std::optional<std::string> system;
};
// `cut`: the transport stopped the output at its limit, so the list ends early.
std::variant<ProcessProbe, ProcessesUnsupported> parse_process_probe(std::string_view output, bool cut = false);

// The fields after a stat line's command name; field n (proc(5) numbering, from 3) is
// element n - 3. A leading "+" is allowed, "-" only for the signed reading.
std::optional<std::uint64_t> stat_field_u64(const std::vector<std::string_view>& fields, std::size_t n);
std::optional<std::int64_t> stat_field_i64(const std::vector<std::string_view>& fields, std::size_t n);

using tool_panel::user_name_for_uid;
using tool_panel::UserNames;

// "pts/3", "tty1", "ttyS0" or "major:minor"; none for no terminal.
std::optional<std::string> terminal_name(std::int64_t tty_nr);

// None for a line that does not parse and for kernel threads.
std::optional<ProcessStat> parse_process_line(std::string_view line, const UserNames& users, std::uint64_t page_size);

// A header figure as an unsigned count: truncated, below 0 and NaN as 0, too large as
// the largest.
std::uint64_t to_count(double value);

}  // namespace korvane::processes
