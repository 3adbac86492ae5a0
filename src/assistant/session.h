#pragma once

// The contract between an open conversation's session and the panel that drives it: what
// a session is started with, the requests the panel sends (never blocking; refused once
// the session has ended), and the events it takes back from the session's EventQueue.
//
//   SessionHandle s = start_session(runtime, std::move(settings), services);
//   s.events().set_wake([&] { post_to_ui(drain); });   // once, before anything is taken
//   s.send(request::Message{...});
//   while (auto e = s.events().take()) show(*e);
//   if (s.events().closed()) forget(s);                 // nothing more will come
//
// Dropping the handle is Stop: the turn under way ends as stopped and is saved, then the
// queue closes.

#include <asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "assistant/approval.h"
#include "assistant/provider.h"
#include "assistant/records.h"
#include "assistant/store.h"
#include "assistant/tools.h"
#include "base/channel.h"
#include "base/secure.h"
#include "hosts/model/records.h"

namespace korvane::assistant {

struct NewConversation {
  std::string host_label;
  std::optional<std::string> host_public_id;
};
// A stored conversation by its public id, or a new one on a host.
using ConversationRef = std::variant<std::string, NewConversation>;

struct SessionSettings {
  hosts::AiProvider provider;
  std::string model;
  base::SecretString key;  // empty: no key
  ConversationRef conversation;
  std::string language;                       // the answers' language, as the prompt names it
  ApprovalMode approval = ApprovalMode::Ask;  // when the conversation has none of its own
  bool background_allowed = false;            // read_file is offered only then
};

struct SessionServices {
  std::shared_ptr<ConversationStore> store;
  std::shared_ptr<AssistantEnv> env;
  ProviderFactory factory;
};

// One message of the user with the terminal's situation when it was sent.
struct UserRequest {
  std::string text;
  std::optional<std::string> os;
  std::optional<std::string> user;
  std::optional<std::string> cwd;
  bool terminal_only = false;
  bool reserved = false;
};

namespace request {
struct Message {
  UserRequest user;
};
struct CallResult {
  std::string id;
  CallOutcome outcome;
  bool remember = false;
};
struct Stop {};
struct SetApproval {
  ApprovalMode mode = ApprovalMode::Ask;
};
}  // namespace request

using SessionRequest = std::variant<request::Message, request::CallResult, request::Stop, request::SetApproval>;

// Why a turn ended without failing; None is an ordinary end.
enum class TurnEnd : std::uint8_t { None, Refused, Stopped, StepLimit, MaxTokens, ContextFull, TooLong };

namespace failure {
struct Provider {
  ProviderError error;
};
struct Store {
  std::string text;
};
struct ConversationGone {};
}  // namespace failure

using TurnFailure = std::variant<failure::Provider, failure::Store, failure::ConversationGone>;

// What remembering a call would remember: nothing, its command, or its file.
namespace always {
struct None {};
struct Command {
  std::string command;
};
struct File {
  std::string path;
};
}  // namespace always

using AlwaysCandidate = std::variant<always::None, always::Command, always::File>;

namespace event {
struct Opened {
  Conversation conversation;
  std::vector<ConversationMessage> messages;
  UsageTotals totals;
};
struct MessageAdded {
  ConversationMessage message;
};
struct RequestStarted {};
struct TextDelta {
  std::string text;
};
struct ReasoningDelta {
  std::string text;
};
struct CallRequested {
  std::string id;
  JudgedCall call;  // judged once, by the turn: the card reads its verdict
  AlwaysCandidate always;
  bool needs_approval = false;
};
struct CallStatusChanged {
  std::string id;
  CallStatus status = CallStatus::Ok;
  std::optional<std::string> failure;  // why a call failed, in the user's language
};
struct RetryScheduled {
  ProviderError error;
  std::uint32_t attempt = 0;
  std::uint32_t of = 0;
  std::chrono::milliseconds delay{0};
};
struct UsageReported {
  UsageTotals totals;
  std::uint64_t context_used = 0;
  std::uint64_t context_window = 0;
};
struct OutputTrimmed {
  std::int64_t before_seq = 0;
};
struct ApprovalChanged {
  ApprovalMode mode = ApprovalMode::Ask;
};
struct TurnFinished {
  TurnEnd end = TurnEnd::None;
};
struct TurnFailed {
  TurnFailure failure;
};
}  // namespace event

using SessionEvent =
    std::variant<event::Opened, event::MessageAdded, event::RequestStarted, event::TextDelta, event::ReasoningDelta,
                 event::CallRequested, event::CallStatusChanged, event::RetryScheduled, event::UsageReported,
                 event::OutputTrimmed, event::ApprovalChanged, event::TurnFinished, event::TurnFailed>;

// Events from a session to the panel. The lock is held only to push or take one event. A
// text (or reasoning) delta posted behind one of its kind not yet taken joins it, so a
// fast stream does not flood the queue; the text read is the same.
class EventQueue {
 public:
  void post(SessionEvent event);
  std::optional<SessionEvent> take();
  // Set once the session has ended; what is queued can still be taken.
  bool closed() const;
  void close();
  // Called, from the session's thread, each time the queue turns non-empty and when it
  // closes; it should only post a wake-up to the consumer's thread. It runs outside the
  // lock, so a hook being replaced may still run once: it must own what it touches.
  void set_wake(std::function<void()> wake);

 private:
  void wake(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::deque<SessionEvent> events_;
  bool closed_ = false;
  std::function<void()> wake_;
};

class SessionHandle {
 public:
  SessionHandle(base::Sender<SessionRequest> sender, std::shared_ptr<EventQueue> events)
      : sender_(std::move(sender)), events_(std::move(events)) {}
  // One owner: dropping the handle is what stops the session.
  SessionHandle(const SessionHandle&) = delete;
  SessionHandle& operator=(const SessionHandle&) = delete;
  SessionHandle(SessionHandle&&) = default;
  SessionHandle& operator=(SessionHandle&&) = default;

  // Never blocks; false once the session has ended (the request is dropped).
  bool send(SessionRequest request);
  EventQueue& events() const { return *events_; }
  // Another sending end, for a call's run that reports its outcome later.
  base::Sender<SessionRequest> sender() const { return sender_; }
  std::shared_ptr<EventQueue> shared_events() const { return events_; }

 private:
  base::Sender<SessionRequest> sender_;
  std::shared_ptr<EventQueue> events_;
};

// Spawns the session on `runtime` (single-threaded) and returns at once: the first event
// is Opened, or TurnFailed when the conversation cannot be opened. The key goes into the
// services' factory and leaves `settings` wiped. `ended` runs on the runtime's thread once
// the session has ended and closed its queue (not when the runtime drops it unfinished).
SessionHandle start_session(const asio::any_io_executor& runtime, SessionSettings settings, SessionServices services,
                            std::function<void()> ended = {});

}  // namespace korvane::assistant
