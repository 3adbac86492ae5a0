/*
 * Keeps one terminal's chat in step with its session. drain_session takes queued events and hands
 * each to apply_event, whose handlers change the TerminalChat and put the ids of calls that may
 * start at once into ChatStep. accept_message goes the other way, passing a message to the session
 * or leaving it pending for a new one. A turn's end, its failure and a closed queue all clear busy
 * and go through end_calls, so no run outlives the turn that asked for it.
 */
#include "assistant/chat.h"

#include <algorithm>
#include <utility>

#include "assistant/approval.h"
#include "assistant/rows.h"
#include "assistant/saving.h"
#include "hosts/model/codes.h"

namespace korvane::assistant {

CallProgress progress_of(CallStatus status) {
  switch (status) {
    case CallStatus::Ok: return CallProgress::Ok;
    case CallStatus::Error: return CallProgress::Error;
    case CallStatus::Denied: return CallProgress::Denied;
    // Leaves the switch for the shared return, which also catches a value outside the enum.
    // Without a default case, compilers can warn when a new status is not handled.
    case CallStatus::Cancelled: break;
  }
  return CallProgress::Cancelled;
}

// run_in_chosen stays false, so the run-in set here is only a default that a stored conversation
// may still replace.
TerminalChat new_terminal_chat(const ChatContext& context, const ChatDefaults& defaults) {
  TerminalChat chat;
  chat.context = context;
  chat.run_in = defaults.run_in;
  chat.approval = defaults.approval;
  return chat;
}

std::optional<std::string> os_name(const std::optional<hosts::OsKind>& os) {
  if (!os) return std::nullopt;
  return std::string(hosts::os_code(*os));
}

// Each stop function is taken out of its state before it is called, so it runs at most once. A
// status event that comes later for a forgotten id is ignored by on_status.
void end_calls(TerminalChat& chat) {
  for (auto& [id, state] : chat.calls)
    if (auto stop = std::exchange(state.stop_run, nullptr)) stop();
  chat.calls.clear();
}

void save_chat_run_in(const TerminalChat& chat, ConversationStore* store) {
  // Only a run-in the user chose is written; a default stays out of the stored conversation. A
  // failed write is dropped.
  if (!chat.run_in_chosen || !chat.conversation || !store) return;
  (void)store->set_conversation_run_in(chat.conversation->public_id, chat.run_in);
}

namespace {

// The answer streaming in goes with the pieces cut from it.
void clear_streaming(TerminalChat& chat) {
  chat.streaming.clear();
  chat.streaming_cut = {};
}

void on_opened(TerminalChat& chat, event::Opened& e) {
  chat.session_open = false;
  if (e.conversation.approval) chat.approval = *e.conversation.approval;
  // A choice the user has already made wins over the stored one. Both settings are read before the
  // conversation is moved from, so the move must stay below them.
  if (e.conversation.run_in && !chat.run_in_chosen) chat.run_in = *e.conversation.run_in;
  chat.conversation = std::move(e.conversation);
  chat.items = std::move(e.messages);
  chat.usage = e.totals;
  // A session that opens with nothing sent to it (a stop during the key read) has no
  // turn whose end would free the chat.
  if (!chat.session_has_message) chat.busy = false;
}

// The answer that streamed in was cut as it came: its pieces are the message's.
// The streamed text goes with them: the caller clears what streamed.
void keep_streamed_pieces(TerminalChat& chat, const ConversationMessage& answer) {
  // The pieces are reused only if the cutter has read all the streamed text and the final message
  // says exactly the same. Otherwise nothing is cached under this seq.
  if (chat.streaming_cut.seen() != chat.streaming.size() || !message_text_is(answer, chat.streaming)) return;
  // The last piece may still be unfinished; it is cut from streaming, so this must come before
  // that text is moved into the cache.
  auto open = chat.streaming_cut.open_piece(chat.streaming);
  auto pieces = chat.streaming_cut.take_pieces();
  if (!open.text.empty()) pieces.push_back(std::move(open));
  chat.cut_answers[answer.seq] = {.text = std::make_shared<const std::string>(std::move(chat.streaming)),
                                  .pieces = std::move(pieces)};
}

void on_message(TerminalChat& chat, event::MessageAdded& e) {
  const bool answer = e.message.role == MessageRole::Assistant;
  const auto seq = e.message.seq;
  // seq is the message's index when it falls inside the list: with three items, 1 replaces the
  // second and 3 appends. The sign is tested first because a negative value would turn huge in the
  // cast.
  const bool replaces = seq >= 0 && static_cast<std::size_t>(seq) < chat.items.size();
  ConversationMessage& placed = replaces ? (chat.items[static_cast<std::size_t>(seq)] = std::move(e.message))
                                         : chat.items.emplace_back(std::move(e.message));
  if (answer) {
    keep_streamed_pieces(chat, placed);
    clear_streaming(chat);
    chat.reasoning = false;
  }
}

void on_call(TerminalChat& chat, event::CallRequested& e, ChatStep& result) {
  auto& state = chat.calls[e.id];
  // An id that comes again may still have a run; it is stopped before its state is overwritten.
  if (auto stop = std::exchange(state.stop_run, nullptr)) stop();
  state.always = std::move(e.always);
  state.call = std::move(e.call);
  // Reads the input from state because e.call has been moved from. Only a call that does not wait
  // goes to run_now, so an asking call is never started from here.
  const bool waits = call_waits_for_click(e.needs_approval, state.call.input, chat.run_in, chat.context.terminal_only);
  state.status = waits ? CallProgress::Asking : CallProgress::Running;
  if (!waits) result.run_now.push_back(e.id);
}

void on_status(TerminalChat& chat, const event::CallStatusChanged& e) {
  auto found = chat.calls.find(e.id);
  if (found == chat.calls.end()) return;
  found->second.status = progress_of(e.status);
  // Dropped without being called, unlike in end_calls: the call already has its result. The
  // failure text is kept apart from the calls, so it survives when they are cleared.
  found->second.stop_run = nullptr;
  if (e.failure) chat.failures.insert_or_assign(e.id, *e.failure);
}

// Only the answer nearest the end counts. A chat without one returns true, so usage is not
// reported missing where none was due.
bool last_answer_has_usage(const TerminalChat& chat) {
  for (auto m = chat.items.rbegin(); m != chat.items.rend(); ++m)
    if (m->role == MessageRole::Assistant) return m->usage.has_value();
  return true;
}

void on_finished(TerminalChat& chat, const event::TurnFinished& e, ConversationStore* store) {
  clear_streaming(chat);
  chat.reasoning = false;
  chat.busy = false;
  end_calls(chat);
  if (e.end == TurnEnd::None)
    chat.notice.reset();
  else
    chat.notice = notice::Ended{e.end};
  chat.usage_missing = !last_answer_has_usage(chat) && !chat.context_usage;
  // A failed load or a conversation no longer stored leaves the chat's copy as it is.
  if (chat.conversation && store)
    if (auto again = store->load_conversation(chat.conversation->public_id); again && *again)
      chat.conversation = std::move(**again);
  save_chat_run_in(chat, store);
}

void on_failed(TerminalChat& chat, const event::TurnFailed& e) {
  chat.busy = false;
  chat.session_open = false;
  clear_streaming(chat);
  end_calls(chat);
  chat.notice = notice::Failure{failure_text(e.failure)};
}

}  // namespace

void apply_event(TerminalChat& chat, SessionEvent event, ConversationStore* store, ChatStep& result) {
  result.changed = true;
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Opened>) {
          on_opened(chat, e);
        } else if constexpr (std::is_same_v<E, event::MessageAdded>) {
          on_message(chat, e);
        } else if constexpr (std::is_same_v<E, event::RequestStarted>) {
          clear_streaming(chat);
          chat.reasoning = false;
        } else if constexpr (std::is_same_v<E, event::TextDelta>) {
          chat.streaming += e.text;
          chat.streaming_cut.read(chat.streaming);
          // Text arriving means the retry worked. Other notices stay.
          if (chat.notice && std::holds_alternative<notice::Retrying>(*chat.notice)) chat.notice.reset();
        } else if constexpr (std::is_same_v<E, event::ReasoningDelta>) {
          chat.reasoning = true;
        } else if constexpr (std::is_same_v<E, event::CallRequested>) {
          on_call(chat, e, result);
        } else if constexpr (std::is_same_v<E, event::CallStatusChanged>) {
          on_status(chat, e);
        } else if constexpr (std::is_same_v<E, event::RetryScheduled>) {
          // The answer starts over on a retry, so text from the broken attempt must not be joined
          // to the new one.
          clear_streaming(chat);
          chat.notice = notice::Retrying{e.attempt, e.of};
        } else if constexpr (std::is_same_v<E, event::UsageReported>) {
          chat.usage = e.totals;
          chat.context_usage = std::pair{e.context_used, e.context_window};
          chat.usage_missing = false;
        } else if constexpr (std::is_same_v<E, event::ApprovalChanged>) {
          chat.approval = e.mode;
        } else if constexpr (std::is_same_v<E, event::TurnFinished>) {
          on_finished(chat, e, store);
        } else if constexpr (std::is_same_v<E, event::TurnFailed>) {
          on_failed(chat, e);
        }
      },
      event);
}

ChatStep drain_session(TerminalChat& chat, ConversationStore* store) {
  ChatStep result;
  if (!chat.session) return result;
  auto events = chat.session->shared_events();
  while (auto e = events->take()) {
    apply_event(chat, std::move(*e), store, result);
    // Ends the loop if applying the event dropped the session; what is still queued is not
    // applied.
    if (!chat.session) return result;
  }
  // Nothing more comes from an ended session: the chat must not wait on it.
  if (events->closed()) {
    chat.session.reset();
    chat.session_open = false;
    chat.busy = false;
    end_calls(chat);
    result.changed = true;
  }
  return result;
}

std::vector<std::string> calls_covered_by(const TerminalChat& chat, const std::string& id) {
  std::vector<std::string> out;
  const auto found = chat.calls.find(id);
  if (found == chat.calls.end()) return out;
  // A fresh memory holding just this call shows what this one approval releases. Remembering git
  // status frees a waiting git log but not sudo git log, and with run-in Terminal it frees
  // neither.
  ApprovalMemory rule;
  remember_call(rule, found->second.call);
  if (rule.empty()) return out;
  // Each goes only where the rule alone would let it run without asking: a risky call or a
  // sensitive file keeps waiting for its own answer, and so does a command typed into the
  // terminal, which waits for its own click whatever the rule says.
  const auto released = [&](const JudgedCall& call) {
    return approval_covers(rule, call) && !call_waits_for_click(needs_approval(ApprovalMode::Ask, rule, call).ask,
                                                                call.input, chat.run_in, chat.context.terminal_only);
  };
  for (const auto& [other, state] : chat.calls)
    if (other != id && state.status == CallProgress::Asking && released(state.call)) out.push_back(other);
  // The map has no fixed order, so the ids are sorted to give the same list each time.
  std::ranges::sort(out);
  return out;
}

SendPath accept_message(TerminalChat& chat, UserRequest request) {
  // Refuses before touching anything, so the current notice stays. busy is set below at once,
  // which turns away a second message sent before the first is answered.
  if (chat.busy || chat.reading_key) return SendPath::Refused;
  chat.notice.reset();
  chat.busy = true;
  // Sends a copy, since the request is still needed as pending if the session does not take it.
  if (chat.session && chat.session->send(request::Message{request})) {
    chat.session_has_message = true;
    return SendPath::IntoSession;
  }
  // No session, or one that ended: a new one starts with the message.
  chat.session.reset();
  chat.session_open = false;
  chat.pending = std::move(request);
  return SendPath::StartSession;
}

void fill_from_store(TerminalChat& chat, Conversation conversation, std::vector<ConversationMessage> messages,
                     UsageTotals usage) {
  if (conversation.approval) chat.approval = *conversation.approval;
  // Replaces the run-in without looking at run_in_chosen, unlike on_opened.
  if (conversation.run_in) chat.run_in = *conversation.run_in;
  chat.provider = conversation.provider_public_id;
  // An empty model name becomes none, so readers of chat.model need not test for both.
  chat.model = conversation.model.empty() ? std::nullopt : std::optional(conversation.model);
  chat.items = std::move(messages);
  chat.usage = usage;
  chat.conversation = std::move(conversation);
}

}  // namespace korvane::assistant
