#pragma once

// The assistant's conversation vocabulary: messages made of parts (text, thinking, tool
// calls and results, host context, notices) and the small enumerations around them, with
// the JSON form the store keeps in a message's "parts" column. Nothing stored is lost to a
// reader that does not understand it: a part that does not read is carried as Unknown
// and written back exactly as it was read.
//
//   auto parts = parts_from_json_text(row_text);   // never fails: bad elements are Unknown
//   std::string back = parts_to_json_text(parts);  // compact, members in written order

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::assistant {

using Json = nlohmann::ordered_json;

enum class CallStatus { Ok, Error, Denied, Cancelled };
enum class RunIn { Background, Terminal };
enum class NoticeKind { Refused, Stopped, Trimmed, TooLong };
enum class StopReason { EndTurn, ToolUse, MaxTokens, Refusal, PauseTurn, Other };
enum class MessageRole { User, Assistant, ToolResults };
enum class ApprovalMode { Ask, ApproveForMe, FullAccess };

std::string_view name_of(CallStatus value);
std::string_view name_of(RunIn value);
std::string_view name_of(NoticeKind value);
std::string_view name_of(StopReason value);
std::string_view name_of(MessageRole value);
std::string_view name_of(ApprovalMode value);

// Exact names only; nullopt for any other text.
std::optional<RunIn> parse_run_in(std::string_view text);
std::optional<ApprovalMode> parse_approval_mode(std::string_view text);
// Every text names a value: an unknown stop reason is Other, an unknown role User.
StopReason parse_stop_reason(std::string_view text);
MessageRole parse_message_role(std::string_view text);

struct HostContext {
  std::optional<std::string> os;
  std::optional<std::string> user;
  std::optional<std::string> cwd;
  bool shell_only = false;
  bool restarted = false;
  bool operator==(const HostContext&) const = default;
};

namespace part {
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Thinking {
  std::string text;
  bool operator==(const Thinking&) const = default;
};
struct ToolCall {
  std::string id;
  std::optional<std::string> provider_id;
  std::string name;
  Json input;
  bool operator==(const ToolCall&) const = default;
};
struct ToolResult {
  std::string call_id;
  CallStatus status = CallStatus::Ok;
  std::string output;
  std::optional<std::int64_t> exit;
  std::optional<std::uint64_t> total_bytes;
  std::optional<RunIn> mode;
  bool operator==(const ToolResult&) const = default;
};
struct Context {
  HostContext context;
  bool operator==(const Context&) const = default;
};
struct Notice {
  NoticeKind kind = NoticeKind::Stopped;
  bool operator==(const Notice&) const = default;
};
// What did not read as one of the others, kept as it was read.
struct Unknown {
  Json value;
  bool operator==(const Unknown&) const = default;
};
}  // namespace part

using Part = std::variant<part::Text, part::Thinking, part::ToolCall, part::ToolResult, part::Context, part::Notice,
                          part::Unknown>;

struct TokenUsage {
  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cache_read = 0;
  std::int64_t cache_write = 0;
  bool operator==(const TokenUsage&) const = default;
};

// The provider's own form of an answer and the source it came from
// ("protocol|base address|model"), kept for later requests to that source.
struct RawAnswer {
  Json raw;
  std::string source;
  bool operator==(const RawAnswer&) const = default;
};

struct ConversationMessage {
  std::int64_t seq = 0;
  MessageRole role = MessageRole::User;
  std::vector<Part> parts;
  std::optional<RawAnswer> raw;
  std::optional<StopReason> stop;
  std::optional<TokenUsage> usage;
  std::int64_t created_ms = 0;
  bool operator==(const ConversationMessage&) const = default;
};

// Why a value is not one of the known parts; no caller shows it.
struct PartReadError {
  std::string what;
};

std::expected<Part, PartReadError> part_from_json(const Json& value);
Json part_to_json(const Part& part);
std::vector<Part> parts_from_json_text(std::string_view text);
std::string parts_to_json_text(const std::vector<Part>& parts);

// Compact JSON text; text that is not UTF-8 is replaced, never thrown on.
std::string compact_json(const Json& value);

}  // namespace korvane::assistant
