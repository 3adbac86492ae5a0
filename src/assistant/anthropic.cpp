/*
 * Turns a conversation's history into a Messages request body, and turns the streamed reply back
 * into provider events. The two halves meet in the raw blocks: what the decoder's finish returns
 * is replayed by message_blocks when the stored source key equals the key of the endpoint now
 * asked. Otherwise the blocks are built again from the message's parts. Call ids depend on that
 * choice, so the history is walked in order and each assistant message records its ids for the
 * tool results after it.
 */
#include "assistant/anthropic.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assistant/json_depth.h"
#include "assistant/wire_json.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

using CallIds = std::unordered_map<std::string, std::string>;

// What decides how a stored message is sent: the key its raw blocks must match, and the sequence
// number below which tool outputs are elided.
struct MessagesSource {
  std::string key;
  std::optional<std::int64_t> elided_before;
};

Json text_block(std::string text) {
  Json block = Json::object();
  block["type"] = "text";
  block["text"] = std::move(text);
  return block;
}

// Empty text makes no block. A message left with no blocks at all is then skipped by messages_of.
Json user_blocks(const std::vector<Part>& parts) {
  Json blocks = Json::array();
  for (const auto& p : parts) {
    if (const auto* t = std::get_if<part::Text>(&p); t && !t->text.empty()) blocks.push_back(text_block(t->text));
    if (const auto* c = std::get_if<part::Context>(&p)) blocks.push_back(text_block(host_context_text(c->context)));
  }
  return blocks;
}

// An elided result keeps its block, id and error flag, and loses just its output. With
// elided_before at 7, the results in message 6 are elided and those in message 7 are sent whole.
Json tool_result_blocks(const std::vector<Part>& parts, const CallIds& ids, bool elided) {
  Json blocks = Json::array();
  for (const auto& p : parts) {
    const auto* r = std::get_if<part::ToolResult>(&p);
    if (!r) continue;
    const auto id = ids.find(r->call_id);
    Json block = Json::object();
    block["type"] = "tool_result";
    // A result whose call was not noted earlier in the history goes out under its own call id.
    block["tool_use_id"] = id == ids.end() ? r->call_id : id->second;
    block["content"] = elided ? std::string(kElidedOutput) : r->output;
    block["is_error"] = r->status != CallStatus::Ok;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Used for answers from another source. Thinking parts make no block here, and calls go out under
// the conversation's own ids, as note_call_ids records them in that case.
Json assistant_blocks(const std::vector<Part>& parts) {
  Json blocks = Json::array();
  for (const auto& p : parts) {
    if (const auto* t = std::get_if<part::Text>(&p); t && !t->text.empty()) blocks.push_back(text_block(t->text));
    if (const auto* c = std::get_if<part::ToolCall>(&p)) {
      Json block = Json::object();
      block["type"] = "tool_use";
      block["id"] = c->id;
      block["name"] = c->name;
      block["input"] = c->input;
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

bool same_source(const ConversationMessage& m, const std::string& key) {
  return m.raw && m.raw->source == key;
}

// Every call of the message under the identifier it is sent with.
void note_call_ids(const ConversationMessage& m, bool same, CallIds& ids) {
  // Replayed raw blocks carry the provider's id, so the results must name that one: c12_0 maps to
  // toolu_a for the same source, and to c12_0 itself for another.
  for (const auto& p : m.parts)
    if (const auto* c = std::get_if<part::ToolCall>(&p)) ids[c->id] = same && c->provider_id ? *c->provider_id : c->id;
}

Json message_blocks(const ConversationMessage& m, const MessagesSource& source, CallIds& ids) {
  switch (m.role) {
    case MessageRole::User: return user_blocks(m.parts);
    case MessageRole::ToolResults:
      return tool_result_blocks(m.parts, ids, source.elided_before && m.seq < *source.elided_before);
    case MessageRole::Assistant: {
      const bool same = same_source(m, source.key);
      note_call_ids(m, same, ids);
      if (!same) return assistant_blocks(m.parts);
      // Raw content that is not an array counts as no blocks, so messages_of leaves the message
      // out.
      return m.raw->raw.is_array() ? m.raw->raw : Json::array();
    }
  }
  return Json::array();
}

// Joins neighbouring messages of one wire role. User messages and tool results are both "user", so
// results followed by a typed question become one message with the result blocks first.
Json messages_of(const RequestInput& input, const MessagesSource& source) {
  Json messages = Json::array();
  std::optional<std::string_view> last_role;
  CallIds ids;
  for (const auto& m : input.history) {
    Json blocks = message_blocks(m, source, ids);
    // Skipping before last_role is touched lets the messages on either side of an empty one still
    // be joined.
    if (blocks.empty()) continue;
    const std::string_view role = m.role == MessageRole::Assistant ? "assistant" : "user";
    if (last_role == role) {
      for (auto& b : blocks) messages.back()["content"].push_back(std::move(b));
      continue;
    }
    Json message = Json::object();
    message["role"] = role;
    message["content"] = std::move(blocks);
    messages.push_back(std::move(message));
    last_role = role;
  }
  if (!messages.empty()) {
    // Messages are added only with at least one block, so back() is valid here. The mark goes on
    // the last block of the whole history and so moves forward as the conversation grows; the
    // blocks are copies, so the stored raw content stays unmarked.
    Json& last = messages.back()["content"].back();
    if (last.is_object()) last["cache_control"] = ephemeral();
  }
  return messages;
}

Json tools_of(const RequestInput& input, bool official) {
  Json tools = Json::array();
  for (const auto& t : input.tools) {
    Json tool = Json::object();
    tool["name"] = t.name;
    tool["description"] = t.description;
    tool["input_schema"] = t.schema;
    if (official) tool["eager_input_streaming"] = true;
    tools.push_back(std::move(tool));
  }
  return tools;
}

}  // namespace

// Fields that go to the official endpoint alone are set under the official flag; other endpoints
// get the plain body, a lower token limit and no beta header. The system prompt carries a cache
// mark of its own, besides the one on the last message block.
ProviderRequest build_messages_request(const ProviderEndpoint& endpoint, const RequestInput& input) {
  const bool official = is_official_anthropic(endpoint);
  const MessagesSource source{provider_source_key(endpoint.protocol, endpoint.base_url, endpoint.model),
                              input.elided_before_seq};
  Json body = Json::object();
  body["model"] = base::trim_unicode_white(endpoint.model);
  body["max_tokens"] = official ? 32000 : 8192;
  body["stream"] = true;
  Json system = Json::object();
  system["type"] = "text";
  system["text"] = input.prompt;
  system["cache_control"] = ephemeral();
  body["system"] = Json::array({std::move(system)});
  body["messages"] = messages_of(input, source);
  body["tools"] = tools_of(input, official);
  body["tool_choice"] = Json::object({{"type", "auto"}});
  if (official) {
    body["output_config"] = Json::object({{"effort", "high"}});
    body["fallbacks"] = "default";
  }
  ProviderRequest request = json_request(endpoint, body);
  if (official) request.headers.push_back({"anthropic-beta", base::SecretString("server-side-fallback-2026-07-01")});
  return request;
}

namespace {

// Block indexes past this are taken as a broken stream, not as a reason to allocate.
constexpr std::size_t kMaxBlocks = 1 << 16;

// Reads one answer's events in order. Each event may add provider events to out and also updates
// the stored blocks, which finish hands over at the end.
class MessagesDecoder final : public StreamDecoder {
 public:
  DecodeResult read(const SseEvent& event, std::vector<ProviderEvent>& out) override {
    // Checked on the text before parsing, so that an event nested too deep is never built as a
    // value.
    if (!nests_within(event.data, kMaxAnswerJsonDepth)) return std::unexpected(event_too_deep());
    const Json value = Json::parse(event.data.begin(), event.data.end(), nullptr, false);
    if (value.is_discarded()) return std::unexpected(event_not_json());
    if (!value.is_object()) return {};
    const std::string type = string_member(value, "type");
    const auto index = static_cast<std::size_t>(count_member(value, "index"));
    if (type == "error") return std::unexpected(error_from_answer_json(event.data));
    if (type == "message_start") start_message(value, out);
    if (type == "message_delta") delta_message(value, out);
    if (type == "message_stop") done_ = true;
    // The index is bounded here because start_block grows the vector to fit it; the delta and stop
    // handlers only look an index up.
    if (type == "content_block_start" && index < kMaxBlocks) start_block(value, index, out);
    if (type == "content_block_delta") delta_block(value, index, out);
    if (type == "content_block_stop") stop_block(index);
    return {};
  }

  bool is_done() const override { return done_; }

  // Indexes that were skipped left null entries, which are dropped here. The blocks are moved out,
  // so a second call returns nothing.
  std::optional<Json> finish() override {
    Json raw = Json::array();
    for (auto& b : blocks_)
      if (!b.is_null()) raw.push_back(std::move(b));
    blocks_.clear();
    if (raw.empty()) return std::nullopt;
    return raw;
  }

 private:
  void start_message(const Json& value, std::vector<ProviderEvent>& out) {
    const Json* usage = pointer_member(value, "/message/usage");
    if (!usage) return;
    usage_ = TokenUsage{count_member(*usage, "input_tokens"), count_member(*usage, "output_tokens"),
                        count_member(*usage, "cache_read_input_tokens"),
                        count_member(*usage, "cache_creation_input_tokens")};
    out.emplace_back(provider_event::Usage{usage_});
  }

  // Counts here are totals that replace the earlier ones, not amounts to add. If the start gave 10
  // input tokens and this event names only 25 output tokens, the usage sent on is 10 and 25.
  void delta_message(const Json& value, std::vector<ProviderEvent>& out) {
    if (const auto it = value.find("usage"); it != value.end()) {
      const auto overwrite = [&](const char* name, std::int64_t& total) {
        if (it->is_object() && it->contains(name)) total = count_member(*it, name);
      };
      overwrite("output_tokens", usage_.output);
      overwrite("input_tokens", usage_.input);
      overwrite("cache_read_input_tokens", usage_.cache_read);
      overwrite("cache_creation_input_tokens", usage_.cache_write);
      out.emplace_back(provider_event::Usage{usage_});
    }
    if (const Json* stop = pointer_member(value, "/delta/stop_reason"); stop && stop->is_string())
      out.emplace_back(provider_event::Stopped{parse_stop_reason(stop->get_ref<const std::string&>())});
  }

  void start_block(const Json& value, std::size_t index, std::vector<ProviderEvent>& out) {
    static const Json kNoBlock;
    const auto it = value.find("content_block");
    const Json& block = it == value.end() ? kNoBlock : *it;
    blocks_.resize(index + 1);
    const std::string type = string_member(block, "type");
    if (type == "text") {
      std::string text = string_member(block, "text");
      blocks_[index] = Json::object({{"type", "text"}, {"text", text}});
      if (!text.empty()) out.emplace_back(provider_event::TextDelta{std::move(text)});
    } else if (type == "tool_use") {
      std::string id = string_member(block, "id");
      std::string name = string_member(block, "name");
      // Calls are numbered among themselves, not by block index: with text at block 0 and tools at
      // blocks 1 and 2, the tools get slots 0 and 1. The size is read before the push below, so it
      // is this call's own slot.
      out.emplace_back(provider_event::CallStarted{id, name, tool_blocks_.size()});
      tool_blocks_.push_back(index);
      // The lookup also creates the entry, which is how delta_block and stop_block recognise a
      // tool block.
      partial_inputs_[index].clear();
      blocks_[index] = Json::object(
          {{"type", "tool_use"}, {"id", std::move(id)}, {"name", std::move(name)}, {"input", Json::object()}});
    } else if (type == "thinking") {
      blocks_[index] = Json::object({{"type", "thinking"}, {"thinking", ""}, {"signature", ""}});
    } else {
      // Other kinds of block are kept whole as they came, so that a replay includes them.
      blocks_[index] = block;
    }
  }

  // Does nothing for a block that was never started, though delta_block may still send the delta
  // on as an event.
  void append_to_block(std::size_t index, const char* member, const std::string& text) {
    if (index >= blocks_.size() || !blocks_[index].is_object()) return;
    Json& field = blocks_[index][member];
    if (field.is_string())
      field.get_ref<std::string&>() += text;
    else
      field = text;
  }

  void delta_block(const Json& value, std::size_t index, std::vector<ProviderEvent>& out) {
    const auto it = value.find("delta");
    if (it == value.end() || !it->is_object()) return;
    const Json& delta = *it;
    const std::string type = string_member(delta, "type");
    if (type == "text_delta") {
      std::string text = string_member(delta, "text");
      append_to_block(index, "text", text);
      // An empty piece is no text: it must not take the chat's retry line away.
      if (!text.empty()) out.emplace_back(provider_event::TextDelta{std::move(text)});
    } else if (type == "thinking_delta") {
      std::string text = string_member(delta, "thinking");
      append_to_block(index, "thinking", text);
      out.emplace_back(provider_event::ReasoningDelta{std::move(text)});
    } else if (type == "signature_delta") {
      append_to_block(index, "signature", string_member(delta, "signature"));
    } else if (type == "input_json_delta") {
      std::string text = string_member(delta, "partial_json");
      // Must come before the loop, which moves the text into the event.
      if (const auto input = partial_inputs_.find(index); input != partial_inputs_.end()) input->second += text;
      // Turns the block index back into the call slot announced by CallStarted.
      for (std::size_t call = 0; call < tool_blocks_.size(); ++call)
        if (tool_blocks_[call] == index) {
          out.emplace_back(provider_event::CallArgumentsDelta{std::move(text), call});
          break;
        }
    }
  }

  // Fragments are not valid JSON by themselves, so the input is parsed once the block ends. No
  // fragments give an empty object, and text that fails to parse leaves the empty object set by
  // start_block.
  void stop_block(std::size_t index) {
    const auto input = partial_inputs_.find(index);
    if (input == partial_inputs_.end()) return;
    const std::string_view text = input->second.empty() ? std::string_view("{}") : std::string_view(input->second);
    Json parsed = parse_json_within(text, kMaxAnswerJsonDepth);
    if (parsed.is_discarded() || index >= blocks_.size() || !blocks_[index].is_object()) return;
    blocks_[index]["input"] = std::move(parsed);
  }

  // Indexed by the stream's block index; null where no block was started.
  std::vector<Json> blocks_;
  // Position is the call slot, value is the block index.
  std::vector<std::size_t> tool_blocks_;
  // Keyed by block index, with entries for tool_use blocks alone.
  std::unordered_map<std::size_t, std::string> partial_inputs_;
  // Kept between events because a later one may name only some of the counts.
  TokenUsage usage_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_messages_decoder() {
  return std::make_unique<MessagesDecoder>();
}

}  // namespace korvane::assistant
