#pragma once

// Short commands on a terminal's own connection, for the tool panels, folder following
// and the assistant: the request, the reader of its one reply, and the two readers of a
// script's answer that folder following shares with the panels ("@@key value" lines, an
// installer's answer). The panels' own script format is tool_panel/script_format.h.
//
//   auto rx = request_remote_exec(engine, "uname -a");      // UI thread
//   if (!rx) return show(tr("tools.not_connected"));
//   read_exec_reply(std::move(*rx), ui::post_to_ui, [](ExecReplyOutcome r) { ... });
//
// Only the SSH transport runs such commands; the others drop them, which closes the
// reply queue unanswered (NoAnswer). Time limits belong to the transport and the caller.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/posted_wait.h"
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

// The bytes as UTF-8, each invalid sequence U+FFFD; the cut is dropped.
ExecOutcome decode_exec_reply(ExecReplyOutcome reply);
// The reply as a reply queue gave it (none: closed without one).
ExecReplyOutcome exec_reply_outcome(std::optional<ExecReply> reply);

// Runs `task` after `delay` on the caller's event loop (the UI's timer): the waits between
// a panel's readings.
using RunLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
// Runs `task` on the caller's event loop (the UI's: ui::post_to_ui); it may only post.
using PostTask = base::PostTask;
// A command's reply on its way to the caller's loop: it comes by one posted wake-up when
// the transport answers or drops the command, with no timer and no look before; dropping
// the wait drops the reply unread.
using ReplyWait = base::PostedWait<ExecReply>;
ReplyWait wait_exec_reply(ReplyReceiver<ExecReply> receiver, PostTask post, std::function<void(ExecReplyOutcome)> done);

// As a ReplyWait that keeps itself until the reply comes; `done` checks that what it
// fills is still there.
void read_exec_reply(ReplyReceiver<ExecReply> receiver, PostTask post, std::function<void(ExecReplyOutcome)> done);

// The value of the first line "@@<key> <value>" (trimmed; never empty).
std::optional<std::string> marker_value(std::string_view output, std::string_view key);

// None when an installer printed "@@installed"; else its first non-blank line, or
// "The host didn’t answer" for no output at all.
std::optional<std::string> install_answer_error(std::string_view output);

}  // namespace korvane::terminal
