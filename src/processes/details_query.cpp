#include "processes/details_query.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/unicode.h"

namespace korvane::processes {

const ProcessEntry* find_process(const ProcessSnapshot& snapshot, std::uint32_t pid) {
  for (const auto& e : snapshot.entries)
    if (e.pid == pid) return &e;
  return nullptr;
}

std::optional<ProcessDetails> process_details_of(const ProcessSnapshot& snapshot, std::uint32_t pid) {
  const ProcessEntry* entry = find_process(snapshot, pid);
  if (!entry) return std::nullopt;
  ProcessDetails details{*entry, std::nullopt, 0, 0};
  if (entry->parent_pid != 0)
    if (const ProcessEntry* parent = find_process(snapshot, entry->parent_pid)) details.parent_name = parent->name;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> children;
  for (const auto& e : snapshot.entries) children[e.parent_pid].push_back(e.pid);
  if (const auto found = children.find(pid); found != children.end()) details.children = found->second.size();
  std::unordered_set<std::uint32_t> seen{pid};
  std::vector<std::uint32_t> stack{pid};
  while (!stack.empty()) {
    const std::uint32_t at = stack.back();
    stack.pop_back();
    const auto found = children.find(at);
    if (found == children.end()) continue;
    for (const std::uint32_t child : found->second)
      if (seen.insert(child).second) stack.push_back(child);
  }
  details.descendants = seen.size() - 1;
  return details;
}

std::string command_line_command(std::uint32_t pid) {
  return "sh -c 'cat /proc/" + std::to_string(pid) + "/cmdline'";
}

std::optional<std::string> join_command_line(std::string_view output) {
  std::string joined;
  std::size_t pos = 0;
  while (pos <= output.size()) {
    const auto end = std::min(output.find('\0', pos), output.size());
    const std::string_view piece = output.substr(pos, end - pos);
    if (!piece.empty()) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    pos = end + 1;
  }
  if (base::trim_unicode_white(joined).empty()) return std::nullopt;
  return joined;
}

std::string end_process_command(std::uint32_t pid, bool kill, std::optional<std::uint64_t> start_ticks) {
  const std::string number = std::to_string(pid);
  const std::string signal = std::string("kill -") + (kill ? "KILL" : "TERM") + " " + number + " 2>&1";
  if (!start_ticks) return "sh -c '" + signal + "; echo @@status $?'";
  // Field 22 of the stat line is the 20th word after the command name's ") ".
  return "sh -c 'export LC_ALL=C; if read -r s 2>/dev/null < /proc/" + number +
         "/stat; then set -- ${s##*) }; if test \"${20}\" = " + std::to_string(*start_ticks) + "; then " + signal +
         "; else echo No such process; false; fi; else echo No such process; false; fi; echo @@status $?'";
}

}  // namespace korvane::processes
