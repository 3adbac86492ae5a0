#pragma once

// The display rows of a chat: one per message text, tool call and notice, then what the
// chat is doing now (a request waiting for its session, the text streaming in, the
// thinking mark, the last turn's status, the offer to continue). Rebuilt from the chat
// whenever it changed; the view keeps the widgets of rows that stayed equal.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assistant/chat.h"
#include "assistant/texts.h"

namespace korvane::assistant {

struct CallRow {
  std::string id;
  std::optional<std::string> detail;
  std::optional<std::string> tip;
  std::optional<std::string> command;
  std::string title;
  std::string always_label;
  std::string warning;  // why a dangerous call is, empty for the others
  CallProgress status = CallProgress::Cancelled;
  bool dangerous = false;
  bool asking = false;
  bool is_command = false;
  bool expanded = false;
  bool operator==(const CallRow&) const = default;
};

namespace row {
struct User {
  std::string element_id;
  std::string text;
  bool operator==(const User&) const = default;
};
// A long answer is shown as several rows, one per piece of it (answer_pieces), so that
// only the pieces near the view are ever laid out. The first piece holds the whole text
// for copying, shared with the chat's cut of it; the others hold none.
struct Assistant {
  std::string element_id;
  std::string text;
  std::shared_ptr<const std::string> whole;
  // The piece shares a line with the one before or after (AnswerPiece).
  bool starts_inside_line = false;
  bool ends_inside_line = false;
  bool operator==(const Assistant& other) const {
    const bool same_whole = whole == other.whole || (whole && other.whole && *whole == *other.whole);
    return same_whole && element_id == other.element_id && text == other.text &&
           starts_inside_line == other.starts_inside_line && ends_inside_line == other.ends_inside_line;
  }
};
struct Call {
  CallRow call;
  bool operator==(const Call&) const = default;
};
struct Notice {
  std::string text;
  bool operator==(const Notice&) const = default;
};
// A piece of the answer streaming in; the last one grows.
struct Streaming {
  std::string element_id;
  std::string text;
  bool starts_inside_line = false;
  bool ends_inside_line = false;
  bool operator==(const Streaming&) const = default;
};
struct Thinking {
  bool operator==(const Thinking&) const = default;
};
struct Status {
  std::string text;
  bool is_error = false;
  bool operator==(const Status&) const = default;
};
struct Continue {
  bool operator==(const Continue&) const = default;
};
}  // namespace row

using ChatRow = std::variant<row::User, row::Assistant, row::Call, row::Notice, row::Streaming, row::Thinking,
                             row::Status, row::Continue>;

std::vector<ChatRow> build_chat_rows(const TerminalChat& chat);

// The key of a call's status word ("assistant.call.done" ...).
std::string_view call_progress_key(CallProgress status);
// The line of a failed turn.
std::string failure_text(const TurnFailure& failure);

// Up to 999 the number; then thousands or millions with one decimal and K or M.
std::string format_token_count(std::uint64_t count);

}  // namespace korvane::assistant
