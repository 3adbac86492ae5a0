/*
 * Runs one conversation as a single coroutine that takes requests from a channel and reports
 * through an event queue. A user message starts a turn, which alternates between a streamed model
 * request and a phase that collects tool results, until the model is done, a limit is reached, a
 * request fails or the user stops it. The functions share a Session, and the message history
 * inside it carries data from one step to the next. Only one place reads the request channel at a
 * time: the idle loop, the wait beside a stream or retry, or the tool phase. The turn is saved
 * before its closing event is posted.
 */
#include "assistant/turn.h"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "assistant/answer.h"
#include "assistant/approval.h"
#include "assistant/request.h"
#include "assistant/saving.h"
#include "assistant/tools.h"
#include "base/saturating.h"

namespace korvane::assistant {
namespace {

using namespace asio::experimental::awaitable_operators;

// Lives as long as the conversation is open. drive_turn resets `stop_asked` and the two counters
// for each turn, while `closed` stays set once it is set.
struct Session {
  TurnState state;
  std::unique_ptr<ProviderClient> client;
  base::Receiver<SessionRequest> requests;
  std::shared_ptr<EventQueue> events;
  bool closed = false;      // the panel dropped its handle
  bool stop_asked = false;  // Stop (or the close) came during this turn
  std::uint32_t steps = 0;
  std::uint32_t commands_run = 0;
};

part::ToolResult tool_result(std::string call_id, CallStatus status, std::string output) {
  part::ToolResult r;
  r.call_id = std::move(call_id);
  r.status = status;
  r.output = std::move(output);
  return r;
}

NewMessage new_message(MessageRole role, std::vector<Part> parts) {
  NewMessage m;
  m.role = role;
  m.parts = std::move(parts);
  return m;
}

// Kept on the session, not in a wait's result: a Stop taken while the other side of a
// race was finishing must still stop the turn.
void note_stop(Session& s, bool closed) {
  // The close is OR-ed in, so a later plain Stop cannot clear it.
  s.stop_asked = true;
  s.closed = s.closed || closed;
}

// Takes requests until Stop or the close; a change of approval applies at once, the rest
// has no place while the model answers.
asio::awaitable<void> until_stop(Session& s) {
  // A message or call result that arrives here is taken off the channel and dropped, not kept for
  // later.
  for (;;) {
    auto next = co_await s.requests.async_recv();
    if (!next) co_return note_stop(s, true);
    if (std::holds_alternative<request::Stop>(*next)) co_return note_stop(s, false);
    if (const auto* set = std::get_if<request::SetApproval>(&*next)) set_turn_approval(s.state, set->mode, *s.events);
  }
}

// The stream's result, or none when the user stopped it or the answer filled up
// (`answer.full`): a full answer ends the request at once, so that an answer without end
// holds no more than the bound.
asio::awaitable<std::optional<AnswerResult>> stream_or_stop(Session& s, AnswerInProgress& answer) {
  // This timer is not meant to expire; it serves as a signal. Cancelling it from the sink
  // completes the wait below and so ends the race.
  asio::steady_timer full(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  auto sink = [&s, &answer, &full](const ProviderEvent& e) {
    if (answer.full) return;  // the rest of the piece being read when it filled up
    // Deltas are posted only after the answer accepted them, so the event that overfills it is not
    // shown as text.
    if (!apply_provider_event(answer, e)) {
      full.cancel();
      return;
    }
    if (const auto* text = std::get_if<provider_event::TextDelta>(&e)) s.events->post(event::TextDelta{text->text});
    if (const auto* text = std::get_if<provider_event::ReasoningDelta>(&e))
      s.events->post(event::ReasoningDelta{text->text});
  };
  // A cancelled wait would otherwise throw, and `||` does not count an exception as a win. With
  // the error redirected, the cancelled timer completes normally and the stream is cancelled in
  // turn.
  std::error_code ignored;
  auto raced = co_await (s.client->stream_answer(request_input(s.state), sink) || until_stop(s) ||
                         full.async_wait(asio::redirect_error(asio::use_awaitable, ignored)));
  // The flags are checked before the winner, because the stream can finish in the same moment as a
  // Stop or a full answer, and those must take precedence.
  if (s.stop_asked || answer.full || raced.index() != 0) co_return std::nullopt;
  co_return std::get<0>(std::move(raced));
}

// True when the user stopped the wait.
asio::awaitable<bool> wait_or_stop(Session& s, std::chrono::milliseconds delay) {
  // The answer comes from `stop_asked` and not from which side won, so a Stop taken just as the
  // timer fires still counts.
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  std::error_code ignored;
  co_await (timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored)) || until_stop(s));
  co_return s.stop_asked;
}

// Everything the last request occupied: input, output and both cache counts. Negative counts are
// taken as zero and the sums saturate, so input 100, output -1 and cache read 50 give 150, and
// huge values cannot wrap round to a small number.
std::uint64_t context_of(const TokenUsage& u) {
  const auto count = [](std::int64_t v) { return static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0)); };
  return base::saturating_add(base::saturating_add(count(u.input), count(u.output)),
                              base::saturating_add(count(u.cache_read), count(u.cache_write)));
}

// Recomputed from the whole history each time, so there is no running total to keep in step.
// Messages without usage, such as stopped answers, add nothing.
UsageTotals usage_totals(const std::vector<ConversationMessage>& history) {
  UsageTotals totals;
  for (const auto& m : history)
    if (m.usage) {
      totals.input += m.usage->input;
      totals.output += m.usage->output;
      totals.cache_read += m.usage->cache_read;
      totals.cache_write += m.usage->cache_write;
    }
  return totals;
}

// `kept` may be empty, as when the Stop came between retries; the message then holds the notice
// alone.
void append_stopped(Session& s, std::vector<Part> kept) {
  kept.push_back(part::Notice{NoticeKind::Stopped});
  append_message(s.state, new_message(MessageRole::Assistant, std::move(kept)), *s.events);
}

// What came before the bound is kept, without its calls: their arguments may be cut short.
void append_too_long(Session& s, std::vector<Part> kept) {
  kept.push_back(part::Notice{NoticeKind::TooLong});
  append_message(s.state, new_message(MessageRole::Assistant, std::move(kept)), *s.events);
}

void append_answer(Session& s, FinishedAnswer done) {
  if (done.stop == StopReason::MaxTokens) {
    // A call cut off by the output limit may be half written: none of them runs.
    std::erase_if(done.parts, [](const Part& p) { return std::holds_alternative<part::ToolCall>(p); });
    // The parts were just edited, so a raw answer kept beside them would no longer agree with
    // them.
    done.raw.reset();
  }
  if (done.stop == StopReason::Refusal) done.parts.push_back(part::Notice{NoticeKind::Refused});
  append_message(s.state,
                 {.role = MessageRole::Assistant,
                  .parts = std::move(done.parts),
                  .raw = std::move(done.raw),
                  .stop = done.stop,
                  .usage = done.usage},
                 *s.events);
  // Posted after the append so that the totals include this answer. `usage` was copied into the
  // message, not moved, and can still be read here.
  if (done.usage)
    s.events->post(event::UsageReported{.totals = usage_totals(s.state.history),
                                        .context_used = context_of(*done.usage),
                                        .context_window = s.client->context_window()});
}

// How a step can end. Answered, Stopped and TooLong have each appended an assistant message to the
// history; a ProviderError has appended nothing.
struct Answered {
  StopReason stop;
};
struct Stopped {};
struct TooLong {};
using StepResult = std::variant<Answered, Stopped, TooLong, ProviderError>;

// One request of the turn with its retries.
asio::awaitable<StepResult> run_step(Session& s) {
  // Counts retries, not requests: with kMaxRetries of 3, up to four requests are sent.
  std::uint32_t attempt = 0;
  for (;;) {
    s.events->post(event::RequestStarted{});
    // Started afresh for each attempt, so text from a failed attempt does not leak into the next
    // one or into the history.
    AnswerInProgress answer;
    answer.message_count = s.state.history.size();
    auto result = co_await stream_or_stop(s, answer);
    // When the answer filled up and the user also stopped, the Stop wins and the turn ends as
    // stopped.
    if (!result && answer.full && !s.stop_asked) {
      append_too_long(s, keep_partial_answer(answer));
      co_return TooLong{};
    }
    if (!result) {
      append_stopped(s, keep_partial_answer(answer));
      co_return Stopped{};
    }
    if (*result) {
      auto done = finish_answer(std::move(answer), std::move(**result), s.client->source_key());
      // Read before `done` is moved away on the next line.
      const StopReason stop = done.stop;
      append_answer(s, std::move(done));
      co_return Answered{stop};
    }
    const ProviderError error = std::move(result->error());
    if (!is_retryable(error) || attempt >= kMaxRetries) co_return error;
    // `attempt` is still zero-based here, so the first retry waits about one second; the event
    // below carries the incremented, one-based number.
    const auto delay = retry_delay(error, attempt, s.state.env->random_u64());
    ++attempt;
    s.events->post(event::RetryScheduled{.error = error, .attempt = attempt, .of = kMaxRetries, .delay = delay});
    if (co_await wait_or_stop(s, delay)) {
      append_stopped(s, {});
      co_return Stopped{};
    }
  }
}

// What a lasting approval would cover: the exact command or the exact path. Reading the terminal
// has no such candidate, nor does a call that offers_run_always turns down.
AlwaysCandidate always_candidate(const JudgedCall& call) {
  if (!offers_run_always(call)) return always::None{};
  if (const auto* run = std::get_if<call::RunCommand>(&call.input)) return always::Command{run->command};
  if (const auto* file = std::get_if<call::ReadFile>(&call.input)) return always::File{file->path};
  return always::None{};
}

part::ToolResult result_part(const std::string& call_id, ToolResultText rendered) {
  return {.call_id = call_id,
          .status = rendered.status,
          .output = std::move(rendered.output),
          .exit = rendered.exit,
          .total_bytes = rendered.total_bytes,
          .mode = rendered.mode};
}

// `slot` is the call's index in ToolPhase::calls and ToolPhase::results, which lets a result that
// arrives by id find its place.
struct PendingCall {
  std::size_t slot = 0;
  JudgedCall call;
};

// `calls` and `results` run in parallel, and an empty result means that the call has no answer
// yet. `pending` holds the calls still waiting, keyed by id.
struct ToolPhase {
  std::vector<part::ToolCall> calls;
  std::vector<std::optional<part::ToolResult>> results;
  std::map<std::string, PendingCall> pending;
  std::uint32_t command_runs = 0;
};

// Nothing is run here. Each valid call is announced with an event and then waits for a CallResult
// with its id; an invalid one is answered at once with an error that the model can correct.
void propose_calls(Session& s, ToolPhase& phase) {
  for (std::size_t i = 0; i < phase.calls.size(); ++i) {
    const auto& call = phase.calls[i];
    auto input = parse_tool_call(call.name, call.input, s.state.commands_offered, s.state.files_offered);
    if (!input) {
      phase.results[i] =
          tool_result(call.id, CallStatus::Error,
                      "This call was not run: " + input.error() + ". Call the tool again with valid input.");
      s.events->post(event::CallStatusChanged{call.id, CallStatus::Error});
      continue;
    }
    JudgedCall judged = judge_call(std::move(*input));
    const auto verdict = needs_approval(s.state.approval, s.state.memory, judged);
    s.events->post(event::CallRequested{
        .id = call.id, .call = judged, .always = always_candidate(judged), .needs_approval = verdict.ask});
    // Comes last because it moves `judged`, which the event still needed. If two calls share an
    // id, the later one takes the entry and the earlier one's slot stays empty, to be filled as
    // cancelled.
    phase.pending.insert_or_assign(call.id, PendingCall{i, std::move(judged)});
  }
}

void take_result(Session& s, ToolPhase& phase, request::CallResult result) {
  const auto found = phase.pending.find(result.id);
  if (found == phase.pending.end()) return;  // unknown, or answered already
  // Must come before the erase below, since the remembered call lives in the pending entry.
  if (result.remember) remember_call(s.state.memory, found->second.call);
  // Only commands that ran count toward the turn's limit; declined, inserted and failed calls do
  // not.
  if (std::holds_alternative<outcome::CommandRun>(result.outcome)) ++phase.command_runs;
  auto rendered = format_tool_result(result.outcome);
  const CallStatus status = rendered.status;
  phase.results[found->second.slot] = result_part(result.id, std::move(rendered));
  phase.pending.erase(found);
  std::optional<std::string> failure;
  // The card prefers the text in the user's language and falls back to the one the model reads.
  if (auto* failed = std::get_if<outcome::Failed>(&result.outcome)) failure = failed->shown.value_or(failed->error);
  s.events->post(event::CallStatusChanged{result.id, status, std::move(failure)});
}

asio::awaitable<void> run_tool_phase(Session& s, std::vector<part::ToolCall> calls) {
  ToolPhase phase;
  phase.calls = std::move(calls);
  phase.results.resize(phase.calls.size());
  propose_calls(s, phase);
  // Skipped when every call was invalid, so the errors go straight back to the model. Results may
  // come in any order, and one whose id is not pending is ignored.
  while (!phase.pending.empty() && !s.stop_asked) {
    auto next = co_await s.requests.async_recv();
    if (!next) {
      note_stop(s, true);
    } else if (auto* result = std::get_if<request::CallResult>(&*next)) {
      take_result(s, phase, std::move(*result));
    } else if (std::holds_alternative<request::Stop>(*next)) {
      note_stop(s, false);
    } else if (const auto* set = std::get_if<request::SetApproval>(&*next)) {
      set_turn_approval(s.state, set->mode, *s.events);
    }
  }
  // Results are written in the order of the calls, whatever order they arrived in. Each call gets
  // exactly one, and those cut off by a Stop are marked cancelled, so the history holds no
  // unanswered call.
  std::vector<Part> parts;
  for (std::size_t i = 0; i < phase.calls.size(); ++i)
    parts.push_back(phase.results[i]
                        ? *phase.results[i]
                        : tool_result(phase.calls[i].id, CallStatus::Cancelled, std::string(kStoppedCallText)));
  append_message(s.state, new_message(MessageRole::ToolResults, std::move(parts)), *s.events);
  s.commands_run += phase.command_runs;
}

// The pointer leads into the history, so it must not be kept across an append.
const TokenUsage* last_usage(const std::vector<ConversationMessage>& history) {
  for (auto m = history.rbegin(); m != history.rend(); ++m)
    if (m->usage) return &*m->usage;
  return nullptr;
}

// Moves the mark before which old tool output is left out up to the second-newest user message.
// With user messages at seq 1, 5 and 9 the mark becomes 5, so the last two exchanges stay whole.
void trim_old_output(Session& s) {
  std::vector<std::int64_t> user_seqs;
  for (const auto& m : s.state.history)
    if (m.role == MessageRole::User) user_seqs.push_back(m.seq);
  // With fewer than three user messages there is no earlier exchange to trim, and with none or one
  // the index below would underflow.
  if (user_seqs.size() < 3) return;
  const std::int64_t cut = user_seqs[user_seqs.size() - 2];
  auto& elided = s.state.conversation.elided_before_seq;
  // The mark only moves forward, and an unchanged mark posts no second event.
  if (elided && *elided >= cut) return;
  elided = cut;
  s.events->post(event::OutputTrimmed{cut});
}

// False when the conversation is too full for another request.
bool make_room(Session& s) {
  // Before the first reported usage nothing is known about the size, so the request goes ahead.
  const TokenUsage* usage = last_usage(s.state.history);
  if (!usage) return true;
  switch (check_context(*usage, s.client->context_window())) {
    case ContextCheck::Full: return false;
    case ContextCheck::Trim: trim_old_output(s); return true;
    case ContextCheck::Room: return true;
  }
  return true;
}

// Returns copies, because the tool phase appends to the history while it uses them, which could
// invalidate pointers into the message.
std::vector<part::ToolCall> tool_calls_of(const ConversationMessage& message) {
  std::vector<part::ToolCall> calls;
  for (const auto& p : message.parts)
    if (const auto* call = std::get_if<part::ToolCall>(&p)) calls.push_back(*call);
  return calls;
}

// Called only when the turn is really over, so PauseTurn does not reach it. None stands for an
// ending with nothing special to tell.
TurnEnd end_of(StopReason stop) {
  switch (stop) {
    case StopReason::MaxTokens: return TurnEnd::MaxTokens;
    case StopReason::Refusal: return TurnEnd::Refused;
    default: return TurnEnd::None;
  }
}

asio::awaitable<std::expected<TurnEnd, ProviderError>> run_steps(Session& s) {
  for (;;) {
    if (!make_room(s)) co_return TurnEnd::ContextFull;
    // A step is one request together with its retries, so retries do not use up the limit.
    if (s.steps == kMaxSteps) co_return TurnEnd::StepLimit;
    ++s.steps;
    auto step = co_await run_step(s);
    if (auto* error = std::get_if<ProviderError>(&step)) co_return std::unexpected(std::move(*error));
    if (std::holds_alternative<Stopped>(step)) co_return TurnEnd::Stopped;
    if (std::holds_alternative<TooLong>(step)) co_return TurnEnd::TooLong;
    const StopReason stop = std::get<Answered>(step).stop;
    // The last message is the one run_step just appended. After MaxTokens its calls have been
    // removed, so a cut-off answer falls through to end_of.
    if (auto calls = tool_calls_of(s.state.history.back()); !calls.empty()) {
      co_await run_tool_phase(s, std::move(calls));
      if (s.stop_asked) co_return TurnEnd::Stopped;
      // Checked after the phase, with its results already in the history. Exactly kMaxCommandRuns
      // runs are allowed; one more ends the turn, and a single phase may overshoot by several.
      if (s.commands_run > kMaxCommandRuns) co_return TurnEnd::StepLimit;
      continue;
    }
    // A paused answer without calls goes round again: the next request continues from the history
    // as it stands.
    if (stop != StopReason::PauseTurn) co_return end_of(stop);
  }
}

asio::awaitable<void> drive_turn(Session& s) {
  s.steps = 0;
  s.commands_run = 0;
  s.stop_asked = false;
  auto end = co_await run_steps(s);
  // Failed and stopped turns are saved too, and the save comes before the closing event, so
  // whoever sees that event finds the save already attempted.
  save_turn(s.state, *s.events);
  if (end)
    s.events->post(event::TurnFinished{*end});
  else
    s.events->post(event::TurnFailed{failure::Provider{std::move(end.error())}});
}

HostContext host_context(const UserRequest& user) {
  return {
      .os = user.os, .user = user.user, .cwd = user.cwd, .shell_only = user.terminal_only, .restarted = user.reserved};
}

// Handles one request at a time, so a turn runs to its end before the next message is taken.
// `closed` is checked as well as the channel because the close may have been taken during a turn.
asio::awaitable<void> serve(Session& s) {
  s.events->post(event::Opened{
      .conversation = s.state.conversation, .messages = s.state.history, .totals = usage_totals(s.state.history)});
  while (!s.closed) {
    auto next = co_await s.requests.async_recv();
    if (!next) break;
    if (const auto* message = std::get_if<request::Message>(&*next)) {
      add_user_message(s.state, message->user.text, host_context(message->user), *s.events);
      co_await drive_turn(s);
    } else if (const auto* set = std::get_if<request::SetApproval>(&*next)) {
      set_turn_approval(s.state, set->mode, *s.events);
    }  // a late result or Stop between turns has nothing to act on
  }
}

// The queue closes however the session ends, after every request is refused.
struct CloseAtEnd {
  base::Receiver<SessionRequest>& requests;
  EventQueue& events;
  ~CloseAtEnd() {
    requests.close();
    events.close();
  }
};

asio::awaitable<void> open_and_serve(SessionSettings settings, SessionServices services,
                                     base::Receiver<SessionRequest> requests, std::shared_ptr<EventQueue> events) {
  // Declared first and so destroyed last, after the session and its client. It also covers the
  // early return when the request cannot be built, and an exception.
  CloseAtEnd closing{requests, *events};
  // The key leaves the settings here, wiped by the move.
  auto client = services.factory(settings.provider, settings.model, std::move(settings.key));
  auto state = build_request(settings, services);
  if (!state) {
    events->post(event::TurnFailed{std::move(state.error())});
    co_return;
  }
  Session s{.state = std::move(*state), .client = std::move(client), .requests = requests, .events = events};
  co_await serve(s);
}

}  // namespace

// Decides by kind first and looks at the HTTP status only where the kind is ambiguous: a bad
// request is retried just for 408.
bool is_retryable(const ProviderError& error) {
  switch (error.kind) {
    case ProviderErrorKind::RateLimited:
    case ProviderErrorKind::Overloaded:
    case ProviderErrorKind::Network:
    case ProviderErrorKind::Timeout: return true;
    case ProviderErrorKind::BadRequest: return error.status == 408;
    // A server error without a status is retried, but one such as 501 is not.
    case ProviderErrorKind::Server:
      return !error.status || *error.status == 500 || *error.status == 502 || *error.status == 503 ||
             *error.status == 504;
    default: return false;
  }
}

// A requested wait of up to 60 seconds is obeyed, with negative values taken as zero. A longer one
// is ignored in favour of the backoff, which doubles from one second and stops growing at attempt
// 16.
std::chrono::milliseconds retry_delay(const ProviderError& error, std::uint32_t attempt, std::uint64_t random) {
  if (error.retry_after && *error.retry_after <= std::chrono::seconds(60))
    return std::max(*error.retry_after, std::chrono::milliseconds(0));
  // Signed: the jitter may be negative, and division rounds toward zero.
  const std::int64_t base = std::int64_t{1000} << std::min<std::uint32_t>(attempt, 16);
  // Jitter in thousandths, from -200 to 200. For attempt 2 the base is 4000 ms, so the delay lies
  // between 3200 and 4800 ms.
  const std::int64_t spread = static_cast<std::int64_t>(random % 401) - 200;
  return std::chrono::milliseconds(base + base * spread / 1000);
}

// Full from 90 percent of the window, Trim from 75, Room below. With a window of 200000, 149999 is
// Room, 150000 is Trim and 180000 is Full. Multiplying instead of dividing keeps the limits exact,
// and a window of zero is Full whatever was used.
ContextCheck check_context(const TokenUsage& last, std::uint64_t window) {
  __extension__ using Wide = unsigned __int128;  // no product of two 64-bit counts overflows it
  const Wide used = context_of(last);
  if (used * 10 >= Wide{window} * 9) return ContextCheck::Full;
  if (used * 4 < Wide{window} * 3) return ContextCheck::Room;
  return ContextCheck::Trim;
}

// Takes its arguments by value so that the coroutine frame owns them while it is suspended.
asio::awaitable<void> run_session(SessionSettings settings, SessionServices services,
                                  base::Receiver<SessionRequest> requests, std::shared_ptr<EventQueue> events) {
  co_await open_and_serve(std::move(settings), std::move(services), std::move(requests), std::move(events));
}

}  // namespace korvane::assistant
