#pragma once

// What the details window of one process shows beside the snapshot's record: its parent,
// its children and descendants in the same snapshot, and its command line, read once
// from the host. Also the command that ends or kills it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "processes/model.h"

namespace korvane::processes {

struct ProcessDetails {
  ProcessEntry entry;
  std::optional<std::string> parent_name;  // of the entry's parent, when it is listed
  std::size_t children = 0;
  std::size_t descendants = 0;  // every pid below it, each once
};
std::optional<ProcessDetails> process_details_of(const ProcessSnapshot& snapshot, std::uint32_t pid);
const ProcessEntry* find_process(const ProcessSnapshot& snapshot, std::uint32_t pid);

// sh -c 'cat /proc/1234/cmdline'
std::string command_line_command(std::uint32_t pid);
// The arguments joined by single spaces; none when nothing but white space is left.
std::optional<std::string> join_command_line(std::string_view output);

// Sends SIGTERM (or SIGKILL) and answers "@@status <code>". With the start ticks of the
// listed process, a process that took its pid since reads as gone and is left alone.
std::string end_process_command(std::uint32_t pid, bool kill, std::optional<std::uint64_t> start_ticks = std::nullopt);

}  // namespace korvane::processes
