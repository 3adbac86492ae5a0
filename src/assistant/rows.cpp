/*
 * Turns the state of one terminal chat into the flat, ordered list of rows a view draws, with
 * texts already in the user's language. build_chat_rows first indexes the tool results by call id,
 * then walks the stored messages and joins their calls to those results and to the live state kept
 * in the chat. Rows for the pending message, the streaming answer and the closing notice follow.
 * The chat is const here, yet cut_of writes to its cut_answers cache, so two builds of the same
 * chat must not run at once. Small helpers before that path format token counts and choose text
 * keys.
 */
#include "assistant/rows.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "assistant/approval.h"
#include "assistant/risk.h"
#include "assistant/saving.h"
#include "assistant/texts.h"
#include "assistant/tools.h"
#include "base/unicode.h"

namespace korvane::assistant {

// Below 1000 the number stands as it is; above, one decimal and a unit: 999 gives "999", 1000
// gives "1.0K", 2300000 gives "2.3M".
std::string format_token_count(std::uint64_t count) {
  if (count < 1000) return std::to_string(count);
  const bool thousands = count < 1'000'000;
  const double value = static_cast<double>(count) / (thousands ? 1000.0 : 1'000'000.0);
  // to_chars, not printf: the figure has a point whatever LC_NUMERIC says.
  char buffer[64];
  // The error code goes unread because the buffer cannot run out: the largest 64-bit count,
  // divided by a million, takes 16 characters.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
  return std::string(buffer, end) + (thousands ? "K" : "M");
}

std::string_view call_progress_key(CallProgress status) {
  switch (status) {
    case CallProgress::Ok: return "assistant.call.done";
    case CallProgress::Error: return "assistant.call.failed";
    case CallProgress::Denied: return "assistant.call.denied";
    case CallProgress::Cancelled: return "assistant.call.cancelled";
    case CallProgress::Asking: return "assistant.call.asking";
    // Running shares the final return, so a value outside the enum reads as running too. Without a
    // default label, compilers can warn when a new status has no case.
    case CallProgress::Running: break;
  }
  return "assistant.call.running";
}

std::string failure_text(const TurnFailure& failure) {
  if (std::holds_alternative<failure::ConversationGone>(failure))
    return assistant_text("assistant.error.conversation_gone");
  if (const auto* store = std::get_if<failure::Store>(&failure))
    return assistant_text("assistant.error.store", {{"error", store->text}});
  // Provider must be the one alternative left at this point: std::get throws on any other, so a
  // new kind of failure needs its own branch above.
  return describe_assistant_error(std::get<failure::Provider>(failure).error);
}

namespace {

struct ResultEntry {
  CallStatus status = CallStatus::Ok;
  std::string output;
};
using ResultIndex = std::unordered_map<std::string, ResultEntry>;

// Results can sit in a later message than their call, so the whole history is read before any row
// is built. If two results carry the same call id, the later one wins.
ResultIndex index_results(const std::vector<ConversationMessage>& items) {
  ResultIndex index;
  for (const auto& m : items)
    for (const auto& p : m.parts)
      if (const auto* r = std::get_if<part::ToolResult>(&p)) index[r->call_id] = {r->status, r->output};
  return index;
}

// The input comes from the model and may have any shape. A non-object, a missing member and a
// member of another type all give nullopt, so callers have one case to handle.
std::optional<std::string> string_member(const Json& input, const char* name) {
  if (!input.is_object()) return std::nullopt;
  const auto found = input.find(name);
  if (found == input.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::uint64_t lines_of(const Json& input) {
  if (input.is_object())
    if (const auto found = input.find("lines"); found != input.end() && found->is_number_unsigned())
      return found->get<std::uint64_t>();
  // A non-negative count may also be held as a signed integer, which the unsigned test above does
  // not match. Negative numbers, fractions and strings such as "50" fall through to 200.
  if (input.is_object())
    if (const auto found = input.find("lines");
        found != input.end() && found->is_number_integer() && found->get<std::int64_t>() >= 0)
      return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return 200;
}

// Without output the head stays as it is, with no trailing line break.
std::string with_output(std::string head, const std::optional<std::string>& output) {
  if (output) head += "\n" + *output;
  return head;
}

void fill_always(CallRow& row, const CallState& state) {
  if (std::holds_alternative<always::Command>(state.always)) {
    const auto& kinds = state.call.kinds;
    // Without kinds the label speaks of the command itself and there is no tip. With kinds "git"
    // and "npm" the tip names "git / npm".
    if (!kinds) {
      row.always_label = assistant_text("assistant.call.run_always_command");
      return;
    }
    std::string joined;
    for (const auto& kind : *kinds) joined += (joined.empty() ? "" : " / ") + kind;
    row.always_label = assistant_text("assistant.call.run_always_similar");
    row.tip = assistant_text("assistant.call.run_always_similar_tip", {{"kinds", joined}});
  } else if (std::holds_alternative<always::File>(state.always)) {
    row.always_label = assistant_text("assistant.call.run_always_file");
  }
}

// Why a call waits with a warning: what its command may do, or the secrets of its file.
std::string_view warning_key(RiskReason risk) {
  switch (risk) {
    case RiskReason::Secrets: return "assistant.call.dangerous_secrets";
    case RiskReason::RemoteAccess: return "assistant.call.dangerous_remote";
    case RiskReason::Changes: break;
  }
  return "assistant.call.dangerous";
}

// What the model read of a failed call, in the user's language: the same words live and
// reopened.
std::string failed_call_text(const std::string& why) {
  return assistant_text("assistant.call.failed_detail", {{"error", why}});
}

// A stored failure keeps the English the model read; the card tells it in the user's
// language, as it did while the call ran.
std::string failure_shown(const std::string& output) {
  const auto error = failed_call_error(output);
  // Output that is not recognised as a stored failure is shown word for word.
  if (!error) return output;
  return failed_call_text(failure_in_user_language(*error));
}

// Joins three sources by call id: the stored result, the live call state and the live failure. Any
// of them may be absent; with neither result nor state, the status keeps the default of CallRow.
CallRow call_row(const TerminalChat& chat, const part::ToolCall& call, const ResultIndex& results) {
  CallRow row;
  row.id = call.id;
  const auto result = results.find(call.id);
  const auto state = chat.calls.find(call.id);
  // The stored result outranks the live state, so a finished call shows its final status even
  // while its entry remains in chat.calls.
  if (result != results.end())
    row.status = progress_of(result->second.status);
  else if (state != chat.calls.end())
    row.status = state->second.status;
  // Stays empty when the result is missing or has no text, so that with_output adds no blank line
  // under the head.
  std::optional<std::string> output;
  if (result != results.end() && !result->second.output.empty())
    output = result->second.status == CallStatus::Error ? failure_shown(result->second.output) : result->second.output;
  // Comes after the stored output on purpose: a failure kept live replaces it.
  if (const auto failure = chat.failures.find(call.id); failure != chat.failures.end())
    output = failed_call_text(failure->second);
  if (call.name == "read_file") {
    const auto path = string_member(call.input, "path");
    // A call whose input could not be read has no path to show: its tool names it.
    row.title = path ? assistant_text("assistant.call.read_file", {{"path", *path}}) : call.name;
    row.detail = path ? with_output(*path, output) : output;
  } else if (call.name == "read_terminal") {
    row.title = assistant_text("assistant.call.read_terminal", {{"lines", std::to_string(lines_of(call.input))}});
    row.detail = output;
  } else if (call.name == "run_command") {
    row.command = string_member(call.input, "command");
    // A call whose input could not be read has no command to show: its tool names it.
    row.title = row.command.value_or(call.name);
    row.detail =
        with_output("$ " + command_in_folder(row.command.value_or(""), string_member(call.input, "cwd")), output);
    row.is_command = true;
  } else {
    row.title = call.name;
    row.detail = output;
  }
  // Only a call with live state gets an "always" label or a warning; one known from the history
  // alone has neither.
  if (state != chat.calls.end()) {
    fill_always(row, state->second);
    // The verdict the turn kept: judging a long command here would hold up every drawing.
    if (const auto& risk = state->second.call.risk) {
      row.dangerous = true;
      row.warning = assistant_text(warning_key(*risk));
    }
  }
  // Read from the status settled above, so a call that has a stored result follows that result and
  // not an old live state.
  row.asking = row.status == CallProgress::Asking;
  row.expanded = chat.expanded.contains(call.id);
  return row;
}

std::string_view notice_key(NoticeKind kind) {
  switch (kind) {
    case NoticeKind::Refused: return "assistant.turn.refused";
    case NoticeKind::Stopped: return "assistant.turn.stopped";
    case NoticeKind::TooLong: return "assistant.turn.too_long";
    case NoticeKind::Trimmed: break;
  }
  return "assistant.turn.trimmed";
}

std::string_view end_key(TurnEnd end) {
  switch (end) {
    case TurnEnd::Refused: return "assistant.turn.refused";
    case TurnEnd::Stopped: return "assistant.turn.stopped";
    case TurnEnd::StepLimit: return "assistant.turn.step_limit";
    case TurnEnd::MaxTokens: return "assistant.turn.max_tokens";
    case TurnEnd::ContextFull: return "assistant.turn.context_full";
    case TurnEnd::TooLong: return "assistant.turn.too_long";
    // None has no text. add_notice_rows returns before it asks for this key, so the empty view
    // does not reach assistant_text.
    case TurnEnd::None: break;
  }
  return {};
}

// The first piece keeps the message's own id; the others add their number.
std::string piece_id(std::string id, std::size_t piece) {
  if (piece > 0) id += "-" + std::to_string(piece);
  return id;
}

// The message's text and pieces, cut again only when its text changed.
const TerminalChat::CutAnswer& cut_of(const TerminalChat& chat, const ConversationMessage& m) {
  // Creates an empty entry for a message not seen before, which the test below then fills. The
  // reference returned points into the cache, not to a copy.
  auto& cut = chat.cut_answers[m.seq];
  if (cut.pieces.empty() || !cut.text || !message_text_is(m, *cut.text)) {
    auto text = std::make_shared<const std::string>(message_text(m));
    // Cut before the move on the next line, which leaves the local pointer null.
    cut.pieces = answer_pieces(*text);
    cut.text = std::move(text);
  }
  return cut;
}

// An assistant message gives its text rows first, then its calls and notices in the order of its
// parts. Tool results get no row of their own; they show inside the row of their call.
void add_message_rows(const TerminalChat& chat, const ConversationMessage& m, const ResultIndex& results,
                      std::vector<ChatRow>& rows) {
  const std::string seq = std::to_string(m.seq);
  if (m.role == MessageRole::User) {
    // A user message without text, such as one that holds only tool results, adds no row.
    if (auto text = message_text(m); !text.empty()) rows.push_back(row::User{"assistant-user-" + seq, std::move(text)});
    return;
  }
  if (m.role != MessageRole::Assistant) return;
  // Blank text adds no text row, but the calls and notices below are still added. The first piece
  // alone carries the whole text, shared with the cache instead of copied.
  if (const auto& cut = cut_of(chat, m); !base::is_blank(*cut.text)) {
    for (std::size_t i = 0; i < cut.pieces.size(); ++i)
      rows.push_back(row::Assistant{.element_id = piece_id("assistant-text-" + seq, i),
                                    .text = cut.pieces[i].text,
                                    .whole = i == 0 ? cut.text : nullptr,
                                    .starts_inside_line = cut.pieces[i].starts_inside_line,
                                    .ends_inside_line = cut.pieces[i].ends_inside_line});
  }
  for (const auto& p : m.parts) {
    if (const auto* call = std::get_if<part::ToolCall>(&p))
      rows.push_back(row::Call{call_row(chat, *call, results)});
    else if (const auto* n = std::get_if<part::Notice>(&p))
      rows.push_back(row::Notice{assistant_text(notice_key(n->kind))});
  }
}

// The notice a turn's end saves with its last message, which the tail must not say a
// second time.
std::optional<NoticeKind> saved_notice(TurnEnd end) {
  switch (end) {
    case TurnEnd::Stopped: return NoticeKind::Stopped;
    case TurnEnd::Refused: return NoticeKind::Refused;
    case TurnEnd::TooLong: return NoticeKind::TooLong;
    // The other ends have no saved counterpart, so the tail has to tell them.
    default: return std::nullopt;
  }
}

bool stored_as_notice(const std::vector<ConversationMessage>& items, TurnEnd end) {
  const auto saved = saved_notice(end);
  if (!saved) return false;
  const NoticeKind kind = *saved;
  // Only the very last part of the last message counts. The same notice further back belongs to an
  // earlier point of the chat and must not silence this one.
  if (items.empty() || items.back().parts.empty()) return false;
  const auto* n = std::get_if<part::Notice>(&items.back().parts.back());
  return n && n->kind == kind;
}

void add_notice_rows(const ChatNotice& chat_notice, const std::vector<ConversationMessage>& items,
                     std::vector<ChatRow>& rows) {
  if (const auto* retry = std::get_if<notice::Retrying>(&chat_notice)) {
    rows.push_back(row::Status{assistant_text("assistant.panel.retrying", {{"attempt", std::to_string(retry->attempt)},
                                                                           {"of", std::to_string(retry->of)}}),
                               false});
  } else if (const auto* failed = std::get_if<notice::Failure>(&chat_notice)) {
    rows.push_back(row::Status{failed->text, true});
  } else {
    const TurnEnd end = std::get<notice::Ended>(chat_notice).end;
    // With end Stopped and a Stopped notice as the last stored part, add_message_rows has already
    // added that row, so nothing follows here.
    if (end == TurnEnd::None || stored_as_notice(items, end)) return;
    rows.push_back(row::Status{assistant_text(end_key(end)), false});
    // Just these two limits offer to go on; the other ends leave only their status row.
    if (end == TurnEnd::StepLimit || end == TurnEnd::MaxTokens) rows.push_back(row::Continue{});
  }
}

// The chat's cutter has read the text as it came; a chat that grew its text otherwise
// has it cut now.
void add_streaming_rows(const TerminalChat& chat, std::vector<ChatRow>& rows) {
  std::vector<AnswerPiece> pieces;
  // The cutter's pieces fit only if it has read exactly as many bytes as the streaming text holds.
  // The end it has not closed yet is added as a last piece, unless empty.
  if (chat.streaming_cut.seen() == chat.streaming.size()) {
    pieces = chat.streaming_cut.pieces();
    if (auto open = chat.streaming_cut.open_piece(chat.streaming); !open.text.empty())
      pieces.push_back(std::move(open));
  } else {
    pieces = answer_pieces(chat.streaming);
  }
  // pieces is a local copy, so moving the texts out leaves the cutter's own pieces whole for the
  // next build.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    rows.push_back(row::Streaming{.element_id = piece_id("assistant-streaming", i),
                                  .text = std::move(pieces[i].text),
                                  .starts_inside_line = pieces[i].starts_inside_line,
                                  .ends_inside_line = pieces[i].ends_inside_line});
}

}  // namespace

// The order of the steps is the order on screen: history, pending message, live answer, notice.
// The list is built anew on each call; only the cuts of stored answers are kept between calls.
std::vector<ChatRow> build_chat_rows(const TerminalChat& chat) {
  std::vector<ChatRow> rows;
  const ResultIndex results = index_results(chat.items);
  for (const auto& m : chat.items) add_message_rows(chat, m, results, rows);
  if (chat.pending) rows.push_back(row::User{"assistant-user-pending", chat.pending->text});
  // A call that waits for approval holds back the thinking row: the chat may be busy, but the next
  // move is the user's. Streaming text replaces that row as well.
  const bool asking =
      std::ranges::any_of(chat.calls, [](const auto& c) { return c.second.status == CallProgress::Asking; });
  if (!chat.streaming.empty()) {
    add_streaming_rows(chat, rows);
  } else if (chat.busy && !asking)
    rows.push_back(row::Thinking{});
  if (chat.notice) add_notice_rows(*chat.notice, chat.items, rows);
  return rows;
}

}  // namespace korvane::assistant
