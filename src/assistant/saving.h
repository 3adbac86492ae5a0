#pragma once

// How a session grows its conversation and writes it: each message appended gets the next
// seq and the current time and is announced at once; what is new is written when a turn
// ends, in one transaction, with the title a new conversation takes from its first user
// message. None of these fails: a store that cannot write posts TurnFailed(Store), and
// what was not written goes into the next save.
//
//   add_user_message(state, "why is nginx down?", context, events);
//   append_message(state, {.role = MessageRole::Assistant, .parts = parts}, events);
//   save_turn(state, events);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/records.h"
#include "assistant/request.h"
#include "assistant/session.h"

namespace korvane::assistant {

// A message to append; seq and created_ms are the session's to give.
struct NewMessage {
  MessageRole role = MessageRole::User;
  std::vector<Part> parts;
  std::optional<RawAnswer> raw;
  std::optional<StopReason> stop;
  std::optional<TokenUsage> usage;
};

void append_message(TurnState& state, NewMessage message, EventQueue& events);
// A Context part goes first when the context differs from the last one given.
void add_user_message(TurnState& state, std::string_view text, const std::optional<HostContext>& context,
                      EventQueue& events);
void set_turn_approval(TurnState& state, ApprovalMode mode, EventQueue& events);
void save_turn(TurnState& state, EventQueue& events);

// The texts of a message's Text parts, one line feed between them.
std::string message_text(const ConversationMessage& message);
// Whether message_text(message) is `text`, without making it.
bool message_text_is(const ConversationMessage& message, std::string_view text);
// The title a conversation takes: the first non-blank line of its first user message,
// trimmed, at most 60 characters then "…"; none without such a line.
std::optional<std::string> derive_title(const std::vector<ConversationMessage>& history);

}  // namespace korvane::assistant
