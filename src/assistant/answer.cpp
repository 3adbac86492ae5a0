#include "assistant/answer.h"

#include <utility>

#include "base/unicode.h"

namespace korvane::assistant {
namespace {

template <class P>
void extend(std::vector<Part>& parts, const std::string& text) {
  if (!parts.empty())
    if (auto* last = std::get_if<P>(&parts.back())) {
      last->text += text;
      return;
    }
  parts.push_back(P{text});
}

PendingCall& call_slot(std::vector<PendingCall>& calls, std::size_t index) {
  if (calls.size() <= index) calls.resize(index + 1);
  return calls[index];
}

Json call_input(const std::string& arguments) {
  if (base::is_blank(arguments)) return Json::object();
  auto parsed = Json::parse(arguments, nullptr, false);
  if (parsed.is_discarded()) return Json(arguments);
  return parsed;
}

bool is_empty_text(const Part& p) {
  if (const auto* t = std::get_if<part::Text>(&p)) return t->text.empty();
  if (const auto* t = std::get_if<part::Thinking>(&p)) return t->text.empty();
  return true;
}

}  // namespace

void apply_provider_event(AnswerInProgress& answer, const ProviderEvent& event) {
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
}

FinishedAnswer finish_answer(AnswerInProgress answer, std::optional<Json> raw, const std::string& source_key) {
  FinishedAnswer done;
  done.parts = std::move(answer.parts);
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
