#include "processes/command_lines.h"

#include <charconv>
#include <limits>
#include <unordered_map>

#include "base/unicode.h"

namespace korvane::processes {

std::vector<ProcessKey> repeated_name_keys(const ProcessSnapshot& snapshot) {
  std::unordered_map<std::string_view, std::size_t> count;
  for (const auto& e : snapshot.entries) ++count[e.name];
  std::vector<ProcessKey> keys;
  for (const auto& e : snapshot.entries)
    if (count[e.name] > 1) keys.push_back({e.pid, e.start_ticks});
  return keys;
}

std::string command_lines_command(const std::vector<std::uint32_t>& pids) {
  std::string list;
  for (const auto pid : pids) list += " " + std::to_string(pid);
  // The arguments end in NUL and may hold line breaks: both become spaces.
  return "sh -c 'for p in" + list +
         "; do printf \"%s \" $p; tr \"\\000\\n\" \"  \" < /proc/$p/cmdline 2>/dev/null; "
         "echo; done'";
}

std::map<std::uint32_t, std::string> read_command_lines(std::string_view output) {
  std::map<std::uint32_t, std::string> lines;
  while (!output.empty()) {
    const auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    const auto space = line.find(' ');
    std::uint64_t pid = 0;
    const auto [at, ec] = std::from_chars(line.data(), line.data() + std::min(space, line.size()), pid);
    if (ec != std::errc() || at != line.data() + std::min(space, line.size()) ||
        pid > std::numeric_limits<std::uint32_t>::max() || space == std::string_view::npos)
      continue;
    const std::string_view text = base::trim_unicode_white(line.substr(space + 1));
    if (!text.empty()) lines[std::uint32_t(pid)] = std::string(text);
  }
  return lines;
}

std::string arguments_after_program(std::string_view command_line) {
  const auto space = command_line.find(' ');
  if (space == std::string_view::npos) return std::string(command_line);
  const std::string_view rest = base::trim_unicode_white(command_line.substr(space + 1));
  return std::string(rest.empty() ? command_line : rest);
}

}  // namespace korvane::processes
