/*
 * Grows a conversation in memory and writes it to the store in steps. Messages join the history
 * and are announced as events at once, while save_turn later stores those past stored_count,
 * creating the conversation's record the first time. A store failure is posted as a failed turn
 * and leaves stored_count alone, so the next save takes the same messages again.
 */
#include "assistant/saving.h"

#include <utility>

#include "assistant/wire_json.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

constexpr std::size_t kTitleChars = 60;

void fail_store(const StoreError& error, EventQueue& events) {
  events.post(event::TurnFailed{failure::Store{error.text()}});
}

// The first `n` characters (scalar values) of `text`, or all of it.
std::string_view first_chars(std::string_view text, std::size_t n) {
  // Counts characters but cuts at a byte position, so a multi-byte character is never split.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) base::next_char_lossy(text, pos);
  return text.substr(0, pos);
}

std::optional<std::string> title_of_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::string_view trimmed = base::trim_unicode_white(line);
  if (trimmed.empty()) return std::nullopt;
  std::string title(first_chars(trimmed, kTitleChars));
  // Both are byte lengths, and the title is a prefix of the line, so a shorter one means it was
  // cut. A 75-character line gives 60 characters and the ellipsis, 61 in all.
  if (title.size() < trimmed.size()) title += "\u2026";
  return title;
}

TurnUpdate turn_update(const TurnState& state, std::int64_t now, const std::optional<std::string>& title) {
  return {.updated_ms = now,
          .provider_public_id = state.provider_public_id,
          .model = state.model,
          .elided_before_seq = state.conversation.elided_before_seq,
          .title = title};
}

}  // namespace

// The sequence number is the message's index in the history, starting at 0; save_turn's slice by
// stored_count relies on the history only growing at its end.
void append_message(TurnState& state, NewMessage message, EventQueue& events) {
  ConversationMessage m{.seq = static_cast<std::int64_t>(state.history.size()),
                        .role = message.role,
                        .parts = std::move(message.parts),
                        .raw = std::move(message.raw),
                        .stop = message.stop,
                        .usage = message.usage,
                        .created_ms = state.env->now_ms()};
  // Posted before the push, which moves the message away.
  events.post(event::MessageAdded{m});
  state.history.push_back(std::move(m));
}

void add_user_message(TurnState& state, std::string_view text, const std::optional<HostContext>& context,
                      EventQueue& events) {
  NewMessage message{.role = MessageRole::User};
  // The context is attached only when it differs from the last one attached. A message without one
  // leaves last_context as it was: contexts A, none, A attach A once.
  if (context && context != state.last_context) {
    message.parts.push_back(part::Context{*context});
    state.last_context = context;
  }
  message.parts.push_back(part::Text{std::string(text)});
  append_message(state, std::move(message), events);
}

// The mode takes effect in memory even if the store refuses it. For a conversation not stored yet
// nothing is written here; save_turn's insert carries the mode along.
void set_turn_approval(TurnState& state, ApprovalMode mode, EventQueue& events) {
  state.approval = mode;
  state.conversation.approval = mode;
  if (state.conversation_stored)
    if (auto stored = state.store->set_conversation_approval(state.conversation.public_id, mode); !stored)
      fail_store(stored.error(), events);
  events.post(event::ApprovalChanged{mode});
}

std::string message_text(const ConversationMessage& message) {
  return assistant_message_text(message.parts);
}

bool message_text_is(const ConversationMessage& message, std::string_view text) {
  return assistant_message_text_is(message.parts, text);
}

// Only the first user message counts: its first line that isn't blank becomes the title, and if
// all are blank there is none, whatever later messages say. "\n  \nfix nginx" gives "fix nginx".
std::optional<std::string> derive_title(const std::vector<ConversationMessage>& history) {
  for (const auto& m : history) {
    if (m.role != MessageRole::User) continue;
    const std::string text = message_text(m);
    std::string_view rest = text;
    while (true) {
      const auto end = rest.find('\n');
      if (auto title = title_of_line(rest.substr(0, end))) return title;
      if (end == std::string_view::npos) return std::nullopt;
      rest.remove_prefix(end + 1);
    }
  }
  return std::nullopt;
}

void save_turn(TurnState& state, EventQueue& events) {
  if (state.stored_count == state.history.size()) return;
  // Read once, so the stored update time and the one kept in memory agree.
  const std::int64_t now = state.env->now_ms();
  std::optional<std::string> title;
  if (state.conversation.title.empty() && !state.conversation.title_by_user) title = derive_title(state.history);
  if (!state.conversation_stored) {
    Conversation first = state.conversation;
    first.title = title.value_or("");
    if (auto inserted = state.store->insert_conversation(first); !inserted) return fail_store(inserted.error(), events);
    // Set before the messages are saved: if that fails, the next save must not insert the
    // conversation again.
    state.conversation_stored = true;
  }
  // With 4 messages stored out of 6, this covers those numbered 4 and 5.
  const std::span<const ConversationMessage> fresh(state.history.begin() + state.stored_count, state.history.end());
  if (auto saved = state.store->save_messages(state.conversation.public_id, fresh, turn_update(state, now, title));
      !saved)
    return fail_store(saved.error(), events);
  state.stored_count = state.history.size();
  state.conversation.updated_ms = now;
  // Taken over only after the save succeeded; until then the title stays empty and is derived anew
  // on the next try.
  if (title) state.conversation.title = *title;
}

}  // namespace korvane::assistant
