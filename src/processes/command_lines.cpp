#include "processes/command_lines.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/unicode.h"

namespace korvane::processes {
namespace {

constexpr std::string_view kMarkerLine = "\n@@cmdline\n";
constexpr std::string_view kContentMarker = kMarkerLine.substr(1);

// A wc line, "<bytes> <pid>/cmdline" (busybox pads the count); its "total" line and any
// other line are no file of ours.
std::optional<std::pair<std::uint32_t, std::size_t>> read_length_line(std::string_view line) {
  line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
  std::size_t length = 0;
  const auto [after_length, length_ec] = std::from_chars(line.data(), line.data() + line.size(), length);
  if (length_ec != std::errc() || after_length == line.data() + line.size() || *after_length != ' ')
    return std::nullopt;
  std::string_view name = line.substr(std::size_t(after_length - line.data()));
  name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
  if (!name.ends_with("/cmdline")) return std::nullopt;
  name.remove_suffix(std::string_view("/cmdline").size());
  std::uint64_t pid = 0;
  const auto [after_pid, pid_ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (pid_ec != std::errc() || after_pid != name.data() + name.size() ||
      pid > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return std::pair{std::uint32_t(pid), length};
}

// The arguments end in NUL and may hold line breaks: both become spaces, as the card shows
// one line.
std::string joined_arguments(std::string_view raw) {
  std::string text = base::utf8_lossy(raw);
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\0' || c == '\n'; }, ' ');
  return std::string(base::trim_unicode_white(text));
}

}  // namespace

std::vector<ProcessKey> repeated_name_keys(const ProcessSnapshot& snapshot) {
  std::unordered_map<std::string_view, std::size_t> count;
  for (const auto& e : snapshot.entries) ++count[e.name];
  std::vector<ProcessKey> keys;
  for (const auto& e : snapshot.entries)
    if (count[e.name] > 1) keys.push_back({e.pid, e.start_ticks});
  return keys;
}

std::string command_lines_command(const std::vector<std::uint32_t>& pids) {
  std::string files;
  for (const auto pid : pids) files.append(" ").append(std::to_string(pid)).append("/cmdline");
  // Three processes for any number of pids: the lengths first, as the arguments may hold
  // any byte but NUL ends none of them reliably, then every file's bytes in the same order.
  // A process gone meanwhile is missing from both.
  return "sh -c 'cd /proc || exit; set --" + files +
         "; wc -c \"$@\" 2>/dev/null; echo @@cmdline; exec cat \"$@\" 2>/dev/null'";
}

std::map<std::uint32_t, std::string> read_command_lines(std::string_view output, bool cut) {
  std::map<std::uint32_t, std::string> lines;
  std::size_t marker = output.starts_with(kContentMarker) ? 0 : output.find(kMarkerLine);
  if (marker == std::string_view::npos) return lines;
  if (marker > 0) ++marker;
  std::vector<std::pair<std::uint32_t, std::size_t>> lengths;
  std::size_t total = 0;
  for (std::string_view head = output.substr(0, marker); !head.empty();) {
    const auto end = std::min(head.find('\n'), head.size());
    if (const auto length = read_length_line(head.substr(0, end))) {
      lengths.push_back(*length);
      total += length->second;
    }
    head.remove_prefix(std::min(end + 1, head.size()));
  }
  std::string_view content = output.substr(marker + kContentMarker.size());
  // A process that ended or rewrote its arguments between the two reads leaves every
  // later file's bytes where no length says they are, so none of them is taken. A reply
  // cut short keeps the files it holds whole.
  if (content.size() != total && !(cut && content.size() < total)) return lines;
  for (const auto& [pid, length] : lengths) {
    if (length > content.size()) break;
    if (std::string text = joined_arguments(content.substr(0, length)); !text.empty()) lines[pid] = std::move(text);
    content.remove_prefix(length);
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
