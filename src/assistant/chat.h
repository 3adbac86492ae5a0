#pragma once

// One terminal's conversation as the assistant panel holds it, without Qt: what is stored,
// what streams in, the calls of the running turn and the chat's choices. The panel's
// operations and the event step change it; the rows (rows.h) are read from it.
//
//   TerminalChat chat = new_terminal_chat(context, defaults);
//   auto step = drain_session(chat, store.get());   // every queued event, in order
//   for (const auto& id : step.run_now) run_call(key, id, false);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "assistant/answer_pieces.h"
#include "assistant/approval.h"
#include "assistant/records.h"
#include "assistant/session.h"
#include "assistant/store.h"
#include "assistant/tools.h"
#include "hosts/model/records.h"

namespace korvane::assistant {

// The terminal a chat belongs to, as the workspace last reported it.
struct ChatContext {
  std::uint64_t key = 0;
  hosts::Id host_id = 0;
  std::string host_label;
  std::optional<hosts::OsKind> os;  // none: unknown, no OS name is sent
  bool terminal_only = false;       // commands are always typed into the terminal
};

// A stored call status, then the two states a call has before its result.
enum class CallProgress : std::uint8_t { Ok, Error, Denied, Cancelled, Asking, Running };
CallProgress progress_of(CallStatus status);

struct CallState {
  // Set while the call's command runs; calling it tells the run to stop.
  std::function<void()> stop_run;
  AlwaysCandidate always;
  JudgedCall call;  // with the verdict the turn gave it, which nothing judges again
  CallProgress status = CallProgress::Asking;
};

namespace notice {
struct Retrying {
  std::uint32_t attempt = 0;
  std::uint32_t of = 0;
  bool operator==(const Retrying&) const = default;
};
struct Failure {
  std::string text;  // already translated
  bool operator==(const Failure&) const = default;
};
struct Ended {
  TurnEnd end = TurnEnd::None;
  bool operator==(const Ended&) const = default;
};
}  // namespace notice

using ChatNotice = std::variant<notice::Retrying, notice::Failure, notice::Ended>;

struct ChatDefaults {
  ApprovalMode approval = ApprovalMode::ApproveForMe;
  RunIn run_in = RunIn::Background;
};

struct TerminalChat {
  std::optional<Conversation> conversation;
  std::vector<ConversationMessage> items;
  std::optional<UserRequest> pending;
  std::optional<std::string> provider;
  std::optional<std::string> model;
  ChatContext context;
  std::optional<ChatNotice> notice;
  std::string streaming;
  PieceCutter streaming_cut;  // the pieces of `streaming` its rows show
  // The pieces of the answers by seq, with the text they were cut from: a long answer is
  // cut once, not at every render. A cache of what the rows are read from; the rows share
  // its text, which they offer to copy.
  struct CutAnswer {
    std::shared_ptr<const std::string> text;
    std::vector<AnswerPiece> pieces;
  };
  mutable std::unordered_map<std::int64_t, CutAnswer> cut_answers;
  bool reasoning = false;
  std::unordered_map<std::string, CallState> calls;
  // Why calls failed, by id, in the user's language: their stored results hold the texts
  // the model read, in English.
  std::unordered_map<std::string, std::string> failures;
  std::set<std::string> expanded;
  std::optional<SessionHandle> session;
  UsageTotals usage;
  bool usage_missing = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> context_usage;
  bool reading_key = false;
  bool session_open = false;
  bool busy = false;
  // A message went into the current session: only then can its turn's end clear `busy`.
  bool session_has_message = false;
  RunIn run_in = RunIn::Background;
  bool run_in_chosen = false;
  ApprovalMode approval = ApprovalMode::ApproveForMe;

  bool idle() const { return !reading_key && !session_open && !busy; }
  bool active() const { return reading_key || session_open || busy; }
};

TerminalChat new_terminal_chat(const ChatContext& context, const ChatDefaults& defaults);

// The OS name a request carries; none for an unknown OS.
std::optional<std::string> os_name(const std::optional<hosts::OsKind>& os);

// What a step asks of the panel besides the chat's own changes.
struct ChatStep {
  bool changed = false;
  std::vector<std::string> run_now;  // calls that need no approval, to run at once
};

// Takes every queued event of the chat's session and applies it. The store, when there is
// one, is read again at a turn's end and takes the chat's run-in choice. A session whose
// queue closed is dropped, and the chat is idle again.
ChatStep drain_session(TerminalChat& chat, ConversationStore* store);
// One event; `run_now` collects the calls to start.
void apply_event(TerminalChat& chat, SessionEvent event, ConversationStore* store, ChatStep& result);

// Releases every call's run (telling it to stop) and forgets the calls.
void end_calls(TerminalChat& chat);
// Writes the chat's chosen run-in into its stored conversation; nothing otherwise.
void save_chat_run_in(const TerminalChat& chat, ConversationStore* store);

// The ids of the other asking calls that remembering `id` would let through, in byte order.
std::vector<std::string> calls_covered_by(const TerminalChat& chat, const std::string& id);

// Why a message was not taken, or how it goes on.
enum class SendPath : std::uint8_t { Refused, IntoSession, StartSession };
// Records the message: into the open session, or as pending for a session to start. A
// session whose queue closed is dropped first, so the message starts a new one.
SendPath accept_message(TerminalChat& chat, UserRequest request);

// The chat's conversation when it was opened from the store.
void fill_from_store(TerminalChat& chat, Conversation conversation, std::vector<ConversationMessage> messages,
                     UsageTotals usage);

}  // namespace korvane::assistant
