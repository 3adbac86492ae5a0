#pragma once

// How a command run beside the shell is stopped whoever logged in. sshd starts each
// command as the leader of a session of its own, so the login shell's pid names the
// process group of everything the command starts. The command first reports that pid on
// its standard error, where the report is taken out again; a stop then ends the group
// with a kill over a channel of its own. sshd refuses to signal a root login's session,
// and closing the channel does not end a command that prints nothing.
//
//   channel.try_exec(command_reporting_group(command));
//   err.append(report.take(bytes));                 // the command's own standard error
//   if (report.group()) run(group_stop_command(*report.group()));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::ssh_terminal {

// The command text the channel runs: the report first, then the command unchanged.
std::string command_reporting_group(std::string_view command);

// Takes the report out of the first bytes of standard error. Bytes before it (a login
// script's) pass on in order; a stream that brings no report within its first KiBs is
// passed on whole, and the group stays unknown.
class GroupReport {
 public:
  // The bytes that belong to the command's own standard error, in order.
  std::string take(std::string_view bytes);
  // What is still held back, at the end of the stream.
  std::string flush();
  // Never 0 or 1: a kill of either would reach far more than the command.
  std::optional<std::uint64_t> group() const { return group_; }

 private:
  std::string held_;
  bool done_ = false;
  std::optional<std::uint64_t> group_;
};

// The command that sends the group TERM, made from the number alone.
std::string group_stop_command(std::uint64_t group);

}  // namespace korvane::ssh_terminal
