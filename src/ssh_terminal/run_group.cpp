#include "ssh_terminal/run_group.h"

#include <charconv>

namespace korvane::ssh_terminal {
namespace {

// A record separator opens the report: no command's own text starts with it by chance.
constexpr std::string_view kReport = "\x1ekorvane-group ";
// The report comes before anything the command prints; a login script may print first.
constexpr std::size_t kReportWithin = 4096;

std::optional<std::uint64_t> group_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size() || value < 2) return std::nullopt;
  return value;
}

}  // namespace

std::string command_reporting_group(std::string_view command) {
  // The login shell's pid is the group's. A child sh tells it as its parent, so that a
  // login shell without $$ (fish) runs the line too; printf turns \036 into the separator.
  std::string text = "sh -c 'printf \"\\036korvane-group %s\\n\" \"$PPID\" >&2'\n";
  text.append(command);
  return text;
}

std::string GroupReport::take(std::string_view bytes) {
  if (done_) return std::string(bytes);
  held_.append(bytes);
  const auto at = held_.find(kReport);
  if (at != std::string::npos) {
    const auto end = held_.find('\n', at);
    if (end == std::string::npos && held_.size() < kReportWithin) return {};
    if (end != std::string::npos) {
      group_ = group_number(std::string_view(held_).substr(at + kReport.size(), end - at - kReport.size()));
      if (group_) held_.erase(at, end + 1 - at);
    }
    return flush();
  }
  if (held_.size() < kReportWithin) return {};
  return flush();
}

std::string GroupReport::flush() {
  done_ = true;
  std::string out = std::move(held_);
  held_.clear();
  return out;
}

std::string group_stop_command(std::uint64_t group) {
  return "kill -TERM -" + std::to_string(group);
}

}  // namespace korvane::ssh_terminal
