#pragma once

// Cards of the same name tell apart by their command lines: which processes need one,
// the one command that reads them all from the host, and the reading of its answer.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "processes/model.h"

namespace korvane::processes {

// The processes whose name another process of the snapshot carries too.
std::vector<ProcessKey> repeated_name_keys(const ProcessSnapshot& snapshot);

// One line per pid, "<pid> <arguments joined by spaces>"; a process gone gives a line
// with nothing after its pid.
std::string command_lines_command(const std::vector<std::uint32_t>& pids);
// Pid -> its arguments; lines that do not start with a pid and empty command lines are left out.
std::map<std::uint32_t, std::string> read_command_lines(std::string_view output);

// What follows the program in a command line, which the card's name already says; the
// whole line when nothing follows it.
std::string arguments_after_program(std::string_view command_line);

}  // namespace korvane::processes
