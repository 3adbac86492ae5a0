#pragma once

// Cards of the same name tell apart by their command lines: which processes need one,
// the one command that reads them all from the host, and the reading of its answer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "processes/model.h"

namespace korvane::processes {

// The processes whose name another process of the snapshot carries too.
std::vector<ProcessKey> repeated_name_keys(const ProcessSnapshot& snapshot);

// Command lines read after a refresh at most: enough for every card of a name repeated by
// the usual services and shells.
inline constexpr std::size_t kCommandLinesAtOnce = 200;

// The pids' command lines in one pass: a `wc -c` line per file, "@@cmdline", then the
// files' bytes as they are, one after another; a process gone has neither.
std::string command_lines_command(const std::vector<std::uint32_t>& pids);
// Pid -> its arguments joined by spaces (line breaks too), from that command's raw bytes;
// empty command lines are left out, and all of them when the bytes do not add up to the
// lengths. `cut`: the reply was cut short, and keeps the files it holds whole.
std::map<std::uint32_t, std::string> read_command_lines(std::string_view output, bool cut = false);

// What follows the program in a command line, which the card's name already says; the
// whole line when nothing follows it.
std::string arguments_after_program(std::string_view command_line);

}  // namespace korvane::processes
