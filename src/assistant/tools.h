#pragma once

// The assistant's three tools on the conversation's host: read_terminal, run_command and
// read_file. A model's call is checked into a CallInput (or a short error for the model);
// what became of it is rendered into the text of its tool result. Everything a tool brings
// back is the server's: it is redacted and fenced between "<tool_output>" lines, which the
// model is told to treat as data only.
//
//   auto input = parse_tool_call("run_command", call.input, true, false);
//   if (!input) answer_model("This call was not run: " + input.error() + ...);
//   ToolResultText result = format_tool_result(outcome);

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "assistant/records.h"

namespace korvane::assistant {

namespace call {
struct RunCommand {
  std::string command;  // as given, not trimmed
  std::optional<std::string> cwd;
  std::uint64_t timeout_seconds = 60;
  bool in_terminal = false;  // never set by the model's input
  bool operator==(const RunCommand&) const = default;
};
struct ReadTerminal {
  std::uint64_t lines = 200;
  bool operator==(const ReadTerminal&) const = default;
};
struct ReadFile {
  std::string path;  // as given, not trimmed
  bool operator==(const ReadFile&) const = default;
};
}  // namespace call

using CallInput = std::variant<call::RunCommand, call::ReadTerminal, call::ReadFile>;

// One output stream as the run kept it: its first and last bytes and how many fell between.
struct OutputCapture {
  std::string head;
  std::string tail;
  std::uint64_t dropped = 0;
};

namespace ending {
struct Exited {
  std::optional<std::int64_t> code;
};
struct Signal {
  std::string name;
};
struct Stopped {};
struct TimedOut {};
}  // namespace ending

using CommandEnding = std::variant<ending::Exited, ending::Signal, ending::Stopped, ending::TimedOut>;

struct TerminalIdentity {
  std::string user;
  std::string host;
  std::string folder;
};

struct CommandReport {
  std::string command;  // what ran: the user may have edited it first
  OutputCapture stdout_capture;
  std::optional<OutputCapture> stderr_capture;  // none when the run gave one combined stream
  std::optional<TerminalIdentity> identity;     // for a run in the terminal, when it said
  CommandEnding ending;
  bool in_terminal = false;
};

namespace outcome {
struct TerminalText {
  std::string text;
  bool full_screen = false;
};
struct CommandRun {
  CommandReport report;
};
struct FileText {
  std::string text;
  std::uint64_t size = 0;
};
struct Inserted {
  std::string command;
};
struct Declined {
  std::optional<std::string> reason;
};
struct Failed {
  std::string error;                 // what the model reads: English, as every text it is sent
  std::optional<std::string> shown;  // the card's text in the user's language, where it differs
};
}  // namespace outcome

using CallOutcome = std::variant<outcome::TerminalText, outcome::CommandRun, outcome::FileText, outcome::Inserted,
                                 outcome::Declined, outcome::Failed>;

struct ToolResultText {
  std::string output;
  CallStatus status = CallStatus::Ok;
  std::optional<std::int64_t> exit;
  std::optional<std::uint64_t> total_bytes;
  std::optional<RunIn> mode;
  bool operator==(const ToolResultText&) const = default;
};

std::expected<CallInput, std::string> parse_tool_call(std::string_view name, const Json& input, bool commands_offered,
                                                      bool files_offered);
ToolResultText format_tool_result(const CallOutcome& outcome);
// The failure a result of format_tool_result tells the model, without its lead-in; none
// for a result that tells something else.
std::optional<std::string_view> failed_call_error(std::string_view output);

// The pieces of a result, each pure.
std::string output_text(std::string_view bytes);
std::string join_capture(const OutputCapture& capture);
std::string cut_middle(std::string_view text, std::size_t head, std::size_t tail);
std::string fence_tool_output(std::string_view text);

// The one place a folder becomes shell text: "cd -- '<folder>' && <command>".
std::string command_in_folder(std::string_view command, const std::optional<std::string>& folder);

}  // namespace korvane::assistant
