/*
 * Folds a provider's event stream into one AnswerInProgress, then turns that into message parts.
 * Each event goes through apply_provider_event in arrival order, which checks the byte bound
 * before it touches anything else. A stream that completes goes to finish_answer, where the
 * gathered argument text is parsed and the calls follow the text and reasoning parts. A stopped
 * one goes to keep_partial_answer, which leaves the calls out.
 */
#include "assistant/answer.h"

#include <utility>

#include "assistant/json_depth.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

template <class P>
void extend(std::vector<Part>& parts, const std::string& text) {
  // Only the last part can grow, so text, reasoning, text makes three parts and the order of
  // arrival is kept.
  if (!parts.empty())
    if (auto* last = std::get_if<P>(&parts.back())) {
      last->text += text;
      return;
    }
  parts.push_back(P{text});
}

// The reference holds only until the list next grows, since resizing may move the slots.
PendingCall& call_slot(std::vector<PendingCall>& calls, std::size_t index) {
  if (calls.size() <= index) calls.resize(index + 1);
  return calls[index];
}

Json call_input(const std::string& arguments) {
  if (base::is_blank(arguments)) return Json::object();
  // Arguments nested too deep are refused before the parser builds them, because everything
  // that reads the parsed value afterwards would recurse through it.
  if (!nests_within(arguments, kMaxAnswerJsonDepth)) return Json(std::string(kTooDeepArguments));
  // With exceptions off, malformed text gives a discarded value, and the raw text is then kept as
  // a JSON string.
  auto parsed = Json::parse(arguments, nullptr, false);
  if (parsed.is_discarded()) return Json(arguments);
  return parsed;
}

bool is_empty_text(const Part& p) {
  if (const auto* t = std::get_if<part::Text>(&p)) return t->text.empty();
  if (const auto* t = std::get_if<part::Thinking>(&p)) return t->text.empty();
  return true;
}

// The bytes an event adds to the answer.
std::size_t grows_by(const ProviderEvent& event) {
  if (const auto* e = std::get_if<provider_event::TextDelta>(&event)) return e->text.size();
  if (const auto* e = std::get_if<provider_event::ReasoningDelta>(&event)) return e->text.size();
  if (const auto* e = std::get_if<provider_event::CallArgumentsDelta>(&event)) return e->text.size();
  return 0;
}

}  // namespace

bool apply_provider_event(AnswerInProgress& answer, const ProviderEvent& event) {
  const std::size_t more = grows_by(event);
  // The bytes taken never pass the bound, so the subtraction cannot wrap. With 10 bytes of room,
  // an 11-byte delta is refused whole, and from then on even events that add no bytes are refused.
  if (answer.full || more > kMaxAnswerBytes - answer.bytes) {
    answer.full = true;
    return false;
  }
  answer.bytes += more;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, provider_event::TextDelta>) {
          extend<part::Text>(answer.parts, e.text);
        } else if constexpr (std::is_same_v<E, provider_event::ReasoningDelta>) {
          extend<part::Thinking>(answer.parts, e.text);
        } else if constexpr (std::is_same_v<E, provider_event::CallStarted>) {
          auto& slot = call_slot(answer.calls, e.call);
          slot.provider_id = e.id;
          slot.name = e.name;
        } else if constexpr (std::is_same_v<E, provider_event::CallArgumentsDelta>) {
          if (e.call < answer.calls.size()) answer.calls[e.call].arguments += e.text;
        } else if constexpr (std::is_same_v<E, provider_event::Usage>) {
          answer.usage = e.usage;
        } else {
          answer.stop = e.reason;
        }
      },
      event);
  return true;
}

FinishedAnswer finish_answer(AnswerInProgress answer, std::optional<Json> raw, const std::string& source_key) {
  FinishedAnswer done;
  done.parts = std::move(answer.parts);
  // With 5 messages in the history, the calls become c5_0, c5_1 and so on. The provider's own id
  // is kept beside ours.
  const std::string prefix = "c" + std::to_string(answer.message_count) + "_";
  for (std::size_t i = 0; i < answer.calls.size(); ++i) {
    auto& slot = answer.calls[i];
    part::ToolCall call{
        .id = prefix + std::to_string(i), .name = std::move(slot.name), .input = call_input(slot.arguments)};
    if (!slot.provider_id.empty()) call.provider_id = std::move(slot.provider_id);
    done.parts.push_back(std::move(call));
  }
  const bool has_calls = !answer.calls.empty();
  done.stop = answer.stop.value_or(has_calls ? StopReason::ToolUse : StopReason::EndTurn);
  // Calls outweigh a reported EndTurn or Other; any other reason stands.
  if (has_calls && (done.stop == StopReason::EndTurn || done.stop == StopReason::Other))
    done.stop = StopReason::ToolUse;
  done.usage = answer.usage;
  if (raw) done.raw = RawAnswer{.raw = std::move(*raw), .source = source_key};
  return done;
}

std::vector<Part> keep_partial_answer(const AnswerInProgress& answer) {
  std::vector<Part> kept;
  for (const auto& p : answer.parts)
    if (!is_empty_text(p)) kept.push_back(p);
  return kept;
}

}  // namespace korvane::assistant
