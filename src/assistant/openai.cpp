/*
 * Translates between the assistant's own records and the Chat Completions format, in both
 * directions. For a request, one pass over the history appends wire messages, carrying a small
 * build state from each assistant message to the results that answer its calls. For the answer, a
 * decoder turns each stream event into provider events and gathers the reasoning text. That text
 * leaves the decoder under the same member name the request side reads when it sends reasoning
 * back.
 */
#include "assistant/openai.h"

#include <algorithm>
#include <variant>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assistant/chat_chunk_reader.h"
#include "assistant/wire_json.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

using ChatCallIds = std::unordered_map<std::string, std::string>;

// State shared by the messages of one request. `source_key` and `last_user` are set before the
// walk; `ids` maps our call ids to the ones sent, and fills as assistant messages are added, so a
// call must come before its result.
struct ChatBuild {
  std::string source_key;
  std::size_t last_user = 0;
  std::optional<std::int64_t> elided_before;
  ChatCallIds ids;
};

// Consecutive user messages are merged into one, with a blank line between them. `messages` must
// not be empty, which the leading system message ensures.
void add_chat_user(Json& messages, std::string text) {
  if (text.empty()) return;
  Json& last = messages.back();
  if (string_member(last, "role") == "user") {
    const auto it = last.find("content");
    std::string old = it != last.end() && it->is_string() ? it->get<std::string>() : std::string{};
    last["content"] = old + "\n\n" + text;
    return;
  }
  messages.push_back(Json::object({{"role", "user"}, {"content", std::move(text)}}));
}

void add_chat_results(Json& messages, const ConversationMessage& m, const ChatBuild& build) {
  // Old results lose their output but keep their message, so that each call still has its answer.
  // With `elided_before` at 10, seq 9 is elided and seq 10 is sent whole.
  const bool elided = build.elided_before && m.seq < *build.elided_before;
  for (const auto& p : m.parts) {
    const auto* r = std::get_if<part::ToolResult>(&p);
    if (!r) continue;
    const auto id = build.ids.find(r->call_id);
    Json message = Json::object();
    message["role"] = "tool";
    // A result whose call was not seen in this history keeps its own id.
    message["tool_call_id"] = id == build.ids.end() ? r->call_id : id->second;
    message["content"] = elided ? std::string(kElidedOutput) : r->output;
    messages.push_back(std::move(message));
  }
}

// The entries of the message's calls, each under the identifier it is sent with.
Json chat_tool_calls(const std::vector<Part>& parts, bool same_source, ChatCallIds& ids) {
  Json calls = Json::array();
  for (const auto& p : parts) {
    const auto* c = std::get_if<part::ToolCall>(&p);
    if (!c) continue;
    // The provider's id is used only towards the source that issued it. A call "c1" with provider
    // id "call_9" goes out as "call_9" to that source and as "c1" to any other; recording it lets
    // the result use the same one.
    std::string wire_id = same_source && c->provider_id ? *c->provider_id : c->id;
    ids[c->id] = wire_id;
    Json call = Json::object();
    call["id"] = std::move(wire_id);
    call["type"] = "function";
    call["function"] = Json::object({{"name", c->name}, {"arguments", compact_json(c->input)}});
    calls.push_back(std::move(call));
  }
  return calls;
}

void add_chat_assistant(Json& messages, const ConversationMessage& m, std::size_t position, ChatBuild& build) {
  const bool same = m.raw && m.raw->source == build.source_key;
  Json message = Json::object();
  message["role"] = "assistant";
  std::string text = assistant_message_text(m.parts);
  // A message that only makes calls has null content, not an empty string.
  message["content"] = text.empty() ? Json() : Json(std::move(text));
  Json calls = chat_tool_calls(m.parts, same, build.ids);
  if (!calls.empty()) message["tool_calls"] = std::move(calls);
  // Reasoning goes back only to the source that wrote it, and only within the current tool loop.
  // In user, assistant, user, assistant, results, `last_user` is 2, so the assistant message at 3
  // keeps its reasoning and the one at 1 does not.
  if (same && position > build.last_user && m.raw->raw.is_object()) {
    const std::string reasoning = string_member(m.raw->raw, "reasoning_content");
    if (!reasoning.empty()) message["reasoning_content"] = reasoning;
  }
  messages.push_back(std::move(message));
}

Json chat_messages(const RequestInput& input, ChatBuild& build) {
  Json messages = Json::array({Json::object({{"role", "system"}, {"content", input.prompt}})});
  for (std::size_t i = 0; i < input.history.size(); ++i) {
    const auto& m = input.history[i];
    switch (m.role) {
      case MessageRole::User: add_chat_user(messages, user_message_text(m.parts)); break;
      case MessageRole::ToolResults: add_chat_results(messages, m, build); break;
      case MessageRole::Assistant: add_chat_assistant(messages, m, i, build); break;
    }
  }
  return messages;
}

}  // namespace

ProviderRequest build_chat_request(const ProviderEndpoint& endpoint, const RequestInput& input) {
  ChatBuild build{.source_key = provider_source_key(endpoint.protocol, endpoint.base_url, endpoint.model),
                  .last_user = 0,
                  .elided_before = input.elided_before_seq,
                  .ids = {}};
  // Must run before the messages are built, since each assistant message is compared with the last
  // user position.
  for (std::size_t i = 0; i < input.history.size(); ++i)
    if (input.history[i].role == MessageRole::User) build.last_user = i;
  Json body = Json::object();
  body["model"] = base::trim_unicode_white(endpoint.model);
  body["stream"] = true;
  // Asks for the token counts, which a streamed answer otherwise leaves out.
  body["stream_options"] = Json::object({{"include_usage", true}});
  body["messages"] = chat_messages(input, build);
  Json tools = Json::array();
  for (const auto& t : input.tools) {
    Json function = Json::object({{"name", t.name}, {"description", t.description}, {"parameters", t.schema}});
    tools.push_back(Json::object({{"type", "function"}, {"function", std::move(function)}}));
  }
  body["tools"] = std::move(tools);
  body["tool_choice"] = "auto";
  return json_request(endpoint, body);
}

namespace {

// An unknown reason becomes Other and does not fail the stream.
StopReason finish_reason_of(std::string_view reason) {
  if (reason == "stop") return StopReason::EndTurn;
  if (reason == "tool_calls" || reason == "function_call") return StopReason::ToolUse;
  if (reason == "length") return StopReason::MaxTokens;
  if (reason == "content_filter") return StopReason::Refusal;
  return StopReason::Other;
}

// Holds the state of one answer: the reasoning so far and the calls already started. It is never
// reset, so each stream needs its own decoder.
class ChatDecoder final : public StreamDecoder {
 public:
  DecodeResult read(const SseEvent& event, std::vector<ProviderEvent>& out) override {
    const std::string_view data = event.data;
    // Tested before parsing, because the marker that ends the stream is not a JSON chunk.
    if (is_done_marker(data)) {
      done_ = true;
      return {};
    }
    ChatChunk chunk;
    if (!read_chat_chunk(data, chunk)) return std::unexpected(event_not_json());
    // JSON that is not an object is passed over without an error.
    if (!chunk.is_object) return {};
    if (chunk.has_error) return std::unexpected(error_from_answer_json(event.data));
    // Services that send both name the same text twice: the first one counts.
    std::string& thinking = chunk.reasoning_content.empty() ? chunk.reasoning : chunk.reasoning_content;
    if (!thinking.empty()) {
      // Appended before the move below empties the chunk's string.
      reasoning_ += thinking;
      out.emplace_back(provider_event::ReasoningDelta{std::move(thinking)});
    }
    if (!chunk.content.empty()) out.emplace_back(provider_event::TextDelta{std::move(chunk.content)});
    for (auto& call : chunk.calls) read_call(call, out);
    if (chunk.finish_reason) out.emplace_back(provider_event::Stopped{finish_reason_of(*chunk.finish_reason)});
    if (chunk.has_usage) {
      // The prompt count includes the cached tokens, so they are taken out to count none twice:
      // 100 with 30 cached gives 70 and 30. The cap keeps the difference from going negative: 100
      // with 120 cached gives 0 and 100.
      const std::int64_t cached = std::min(chunk.cached ? *chunk.cached : chunk.cache_hits.value_or(0), chunk.prompt);
      out.emplace_back(provider_event::Usage{TokenUsage{chunk.prompt - cached, chunk.completion, cached, 0}});
    }
    return {};
  }

  bool is_done() const override { return done_; }

  std::optional<Json> finish() override {
    if (reasoning_.empty()) return std::nullopt;
    // Moves the text out, so this is to be called once, after the last event.
    return Json::object({{"reasoning_content", std::move(reasoning_)}});
  }

 private:
  // Pieces are joined by the index the service sends, but events carry the order of first
  // appearance: indexes 3 and 7 become positions 0 and 1. A piece without an index takes the
  // number of calls so far, so after a lone index 0 it reads as 1 and starts a new call. The id
  // and name are taken from a call's first piece only.
  void read_call(ChatCallPiece& call, std::vector<ProviderEvent>& out) {
    const std::int64_t idx = call.index ? *call.index : static_cast<std::int64_t>(call_indexes_.size());
    const auto it = std::find(call_indexes_.begin(), call_indexes_.end(), idx);
    const auto position = static_cast<std::size_t>(it - call_indexes_.begin());
    if (it == call_indexes_.end()) {
      call_indexes_.push_back(idx);
      out.emplace_back(provider_event::CallStarted{std::move(call.id), std::move(call.name), position});
    }
    // The first piece may carry arguments too; they follow its start event.
    if (!call.arguments.empty())
      out.emplace_back(provider_event::CallArgumentsDelta{std::move(call.arguments), position});
  }

  std::string reasoning_;
  std::vector<std::int64_t> call_indexes_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_chat_decoder() {
  return std::make_unique<ChatDecoder>();
}

}  // namespace korvane::assistant
