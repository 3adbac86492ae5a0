#pragma once

// Short commands on a terminal's own connection, for the tool panels, folder following
// and the assistant: the request, the reader of its one reply, and the readers of what
// remote scripts answer in ("@@key value" lines, sections under "@@name" markers).
//
//   auto rx = request_remote_exec(engine, "uname -a");      // UI thread
//   if (!rx) return show(tr("tools.not_connected"));
//   read_exec_output(std::move(*rx), ui_later, [](ExecOutcome o) { ... });
//
// Only the SSH transport runs such commands; the others drop them, which closes the
// reply queue unanswered (NoAnswer). Time limits belong to the transport and the caller.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "terminal/transport.h"

namespace korvane::terminal {

class TerminalEngine;

namespace exec_outcome {
struct Output {
  std::string text;  // the reply's bytes as UTF-8, each invalid sequence U+FFFD
  bool operator==(const Output&) const = default;
};
struct Error {
  std::string text;  // translated by the transport
  bool operator==(const Error&) const = default;
};
// The queue closed without a value: a transport that runs no commands, or a session
// that ended first.
struct NoAnswer {
  bool operator==(const NoAnswer&) const = default;
};
}  // namespace exec_outcome

using ExecOutcome = std::variant<exec_outcome::Output, exec_outcome::Error, exec_outcome::NoAnswer>;
// The reply as the transport gave it: raw bytes, and whether they stop at its size limit
// (a script's closing markers are then missing).
using ExecReplyOutcome = std::variant<ExecOutput, exec_outcome::Error, exec_outcome::NoAnswer>;

// None while the terminal is not running or its transport has ended; the command is
// then dropped.
std::optional<ReplyReceiver<ExecReply>> request_remote_exec(TerminalEngine& engine, std::string command);

// One look at the reply queue, never waiting: none while it is open and empty.
std::optional<ExecReplyOutcome> poll_exec_reply(ReplyReceiver<ExecReply>& receiver);
std::optional<ExecOutcome> poll_exec_output(ReplyReceiver<ExecReply>& receiver);
// The bytes as UTF-8, each invalid sequence U+FFFD; the cut is dropped.
ExecOutcome decode_exec_reply(ExecReplyOutcome reply);

// Runs `task` after `delay` on the caller's event loop (the UI's timer).
using RunLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
inline constexpr std::chrono::milliseconds kExecFirstPoll{2};
inline constexpr std::chrono::milliseconds kExecPoll{50};

// The wait before the next look, a sixteenth of the time waited so far within
// [kExecFirstPoll, kExecPoll]: a reply comes at most about 6% later than it could, while a
// slow command costs at most 20 looks a second.
std::chrono::milliseconds exec_poll_delay(std::chrono::milliseconds waited);
// For loops that tell the reader's looks from their own waits.
constexpr bool is_exec_poll_delay(std::chrono::milliseconds delay) {
  return delay >= kExecFirstPoll && delay <= kExecPoll;
}

// Looks at once, then again through `later` after `exec_poll_delay`, so no thread waits
// while the command runs; `done` gets the outcome on the caller's loop.
void read_exec_reply(ReplyReceiver<ExecReply> receiver, RunLater later, std::function<void(ExecReplyOutcome)> done);
void read_exec_output(ReplyReceiver<ExecReply> receiver, RunLater later, std::function<void(ExecOutcome)> done);

// The value of the first line "@@<key> <value>" (trimmed; never empty).
std::optional<std::string> marker_value(std::string_view output, std::string_view key);

// A script's output by section: each "@@name" line (name trimmed) opens or reopens the
// section, the lines after it (CR before LF removed, otherwise untouched) belong to it,
// lines before the first marker are dropped.
using ScriptSections = std::unordered_map<std::string, std::vector<std::string>>;
ScriptSections split_sections(std::string_view text);
// The first line of the section that is not blank, trimmed.
std::optional<std::string> first_section_line(const ScriptSections& sections, std::string_view name);
// uid -> user name, from a "users" section of "uid name" lines (the tool scripts print it
// from /etc/passwd).
using UserNames = std::unordered_map<std::string, std::string>;
UserNames read_user_names(const ScriptSections& sections);
// The uid itself for a uid the host has no name for.
std::string user_name_for_uid(const UserNames& users, std::string_view uid);
// The text's first white-space separated token as a decimal floating-point number (a sign,
// fraction and exponent allowed; also inf, infinity and nan in any case).
std::optional<double> parse_leading_number(std::string_view text);

// None when an installer printed "@@installed"; else its first non-blank line, or
// "The host didn’t answer" for no output at all.
std::optional<std::string> install_answer_error(std::string_view output);

}  // namespace korvane::terminal
