#pragma once

// What the app answers the korvane command, apart from raw output bytes: one compact
// JSON object a reply, "type" first and the kind's members in their fixed order. The
// kinds that carry host and credential records join with their listings. No Qt.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::cli {

// In their declared order; scripts and agents branch on the names.
enum class CliErrorCode : std::uint8_t {
  NotRunning,
  NotEnabled,
  VersionMismatch,
  HostNotFound,
  HostKeyUnknown,
  HostKeyChanged,
  MissingCredential,
  ConnectFailed,
  TransferFailed,
  BadRequest,
  CredentialNotFound,
  HostInUse,
  SaveFailed,
  NoTerminal,
  TerminalBusy,
  UnsupportedShell,
  TooLong,
  NotSsh,
};

// "not_running", "not_enabled", ...
std::string_view error_code_name(CliErrorCode code);

// A refusal: the code and a sentence for people, already in the user's language (or
// the reader's English text for a request that could not be read).
struct CliError {
  CliErrorCode code = CliErrorCode::BadRequest;
  std::string message;
  bool operator==(const CliError&) const = default;
};

namespace reply {
struct Progress {
  std::uint64_t files = 0;
  std::uint64_t total_files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t total_bytes = 0;
  bool operator==(const Progress&) const = default;
};
struct TransferDone {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t deleted = 0;
  std::vector<std::string> failures;
  bool operator==(const TransferDone&) const = default;
};
struct Exit {
  std::int32_t code = 0;
  bool operator==(const Exit&) const = default;
};
// The terminal a command runs in.
struct Context {
  std::string user;
  std::string host;
  std::string cwd;
  std::string shell;
  std::string interp;
  bool operator==(const Context&) const = default;
};
struct Activated {
  bool operator==(const Activated&) const = default;
};
}  // namespace reply

using CliReply =
    std::variant<reply::Progress, reply::TransferDone, reply::Exit, reply::Context, reply::Activated, CliError>;

// The reply's JSON text: compact, strings with only '"', '\' and the control characters
// escaped.
std::string write_cli_reply(const CliReply& reply);

// What the korvane command reads back: members in any order, unknown ones skipped; a
// failure is the reader's text ending "at line L column C". The kinds with host and
// credential records are not known here yet and fail as unknown variants.
std::expected<CliReply, std::string> read_cli_reply(std::string_view payload);

}  // namespace korvane::cli
