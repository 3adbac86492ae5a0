#pragma once

// One command on a host over a connection of its own, with nobody to ask.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "ssh/connect_plan.h"
#include "ssh/connect_request.h"
#include "ssh/error.h"

namespace korvane::ssh {

// Takes each chunk of output (is_stderr for standard error); false abandons
// the command.
using OutputSink = std::function<bool(bool is_stderr, std::string_view bytes)>;

// The command's end: its exit status or the name of the signal that ended it.
using CommandOutcome = std::variant<std::uint32_t, std::string>;

// 0 host key not trusted yet, 1 host key changed, 2 login needs the user,
// 3 other failure, 4 output abandoned.
enum class ExecFailureKind : std::uint8_t { HostKeyUnknown, HostKeyChanged, NeedsUser, Other, Aborted };

struct ExecFailure {
  Error error;
  ExecFailureKind kind;
};

std::pair<Error, ExecFailureKind> classify_exec_failure(const Error& error, bool unknown_key_asked,
                                                        bool changed_key_asked, const ConnectPlan& plan);

// The signal text of an SSH signal name; names outside the usual twelve are marked.
std::string signal_text(std::string_view name);

asio::awaitable<std::expected<CommandOutcome, ExecFailure>> run_remote_command(const asio::any_io_executor& executor,
                                                                             const ConnectRequest& request,
                                                                             const ConnectPlan& plan,
                                                                             const std::string& command,
                                                                             OutputSink sink);

// Runs run_remote_command to its end on a runtime of the calling thread.
std::expected<CommandOutcome, ExecFailure> run_remote_command_blocking(const ConnectRequest& request,
                                                                       const ConnectPlan& plan,
                                                                       const std::string& command, OutputSink sink);

}  // namespace korvane::ssh
