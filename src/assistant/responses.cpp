#include "assistant/responses.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assistant/json_depth.h"
#include "assistant/wire_json.h"
#include "base/unicode.h"

namespace korvane::assistant {
namespace {

void add_input_user(Json& items, std::string text) {
  if (text.empty()) return;
  if (!items.empty() && string_member(items.back(), "role") == "user") {
    Json& last = items.back();
    last["content"] = string_member(last, "content") + "\n\n" + text;
    return;
  }
  items.push_back(Json::object({{"role", "user"}, {"content", std::move(text)}}));
}

void add_input_assistant(Json& items, const std::vector<Part>& parts) {
  if (std::string text = assistant_message_text(parts); !text.empty())
    items.push_back(Json::object({{"role", "assistant"}, {"content", std::move(text)}}));
  for (const auto& p : parts) {
    const auto* c = std::get_if<part::ToolCall>(&p);
    if (!c) continue;
    Json item = Json::object();
    item["type"] = "function_call";
    item["call_id"] = c->id;
    item["name"] = c->name;
    item["arguments"] = compact_json(c->input);
    items.push_back(std::move(item));
  }
}

void add_input_results(Json& items, const std::vector<Part>& parts, bool elided) {
  for (const auto& p : parts) {
    const auto* r = std::get_if<part::ToolResult>(&p);
    if (!r) continue;
    std::string output = r->status == CallStatus::Ok ? std::string{} : std::string("[error] ");
    output += elided ? kElidedOutput : std::string_view(r->output);
    Json item = Json::object();
    item["type"] = "function_call_output";
    item["call_id"] = r->call_id;
    item["output"] = std::move(output);
    items.push_back(std::move(item));
  }
}

}  // namespace

ProviderRequest build_responses_request(const ProviderEndpoint& endpoint, const RequestInput& input) {
  Json items = Json::array();
  for (const auto& m : input.history) {
    switch (m.role) {
      case MessageRole::User: add_input_user(items, user_message_text(m.parts)); break;
      case MessageRole::Assistant: add_input_assistant(items, m.parts); break;
      case MessageRole::ToolResults:
        add_input_results(items, m.parts, input.elided_before_seq && m.seq < *input.elided_before_seq);
        break;
    }
  }
  Json tools = Json::array();
  for (const auto& t : input.tools) {
    Json tool = Json::object();
    tool["type"] = "function";
    tool["name"] = t.name;
    tool["description"] = t.description;
    tool["parameters"] = t.schema;
    tools.push_back(std::move(tool));
  }
  Json body = Json::object();
  body["model"] = base::trim_unicode_white(endpoint.model);
  body["stream"] = true;
  body["store"] = false;
  body["instructions"] = input.prompt;
  body["input"] = std::move(items);
  body["tools"] = std::move(tools);
  body["tool_choice"] = "auto";
  return json_request(endpoint, body);
}

namespace {

std::string arguments_of(const Json& object) {
  return string_member(object, "arguments");
}

class ResponsesDecoder final : public StreamDecoder {
 public:
  DecodeResult read(const SseEvent& event, std::vector<ProviderEvent>& out) override {
    const std::string_view data = event.data;
    if (is_done_marker(data)) {
      done_ = true;
      return {};
    }
    if (!nests_within(data, kMaxAnswerJsonDepth)) return std::unexpected(event_too_deep());
    const Json value = Json::parse(data.begin(), data.end(), nullptr, false);
    if (value.is_discarded()) return std::unexpected(event_not_json());
    if (!value.is_object()) return {};
    const std::string type = string_member(value, "type");
    const std::int64_t output_index = count_at(value, "/output_index");
    if (type == "error") return std::unexpected(error_from_answer_json(event.data));
    if (type == "response.failed") return std::unexpected(failed(value));
    if (type == "response.output_text.delta" || type == "response.refusal.delta") {
      if (type == "response.refusal.delta") refused_ = true;
      if (std::string d = string_member(value, "delta"); !d.empty())
        out.emplace_back(provider_event::TextDelta{std::move(d)});
    } else if (type == "response.reasoning_summary_text.delta" || type == "response.reasoning_text.delta") {
      if (std::string d = string_member(value, "delta"); !d.empty())
        out.emplace_back(provider_event::ReasoningDelta{std::move(d)});
    } else if (type == "response.output_item.added") {
      item_added(value, output_index, out);
    } else if (type == "response.function_call_arguments.delta") {
      arguments_delta(value, output_index, out);
    } else if (type == "response.function_call_arguments.done") {
      if (const auto call = known_call(output_index)) whole_arguments(*call, arguments_of(value), out);
    } else if (type == "response.output_item.done") {
      item_done(value, output_index, out);
    } else if (type == "response.completed" || type == "response.incomplete") {
      completed(value, type == "response.incomplete", out);
    }
    return {};
  }

  bool is_done() const override { return done_; }
  std::optional<Json> finish() override { return std::nullopt; }

 private:
  static ProviderError failed(const Json& value) {
    const Json* error = pointer_member(value, "/response/error");
    Json wrapped = Json::object();
    wrapped["error"] = error && !error->is_null() ? *error : Json::object({{"message", "the response failed"}});
    return error_from_answer_json(compact_json(wrapped));
  }

  static const Json* function_call_item(const Json& value) {
    const auto it = value.find("item");
    if (it == value.end() || string_member(*it, "type") != "function_call") return nullptr;
    return &*it;
  }

  std::optional<std::size_t> known_call(std::int64_t output_index) const {
    const auto it = calls_.find(output_index);
    if (it == calls_.end()) return std::nullopt;
    return it->second;
  }

  std::size_t register_call(std::int64_t output_index, const Json& item, std::vector<ProviderEvent>& out) {
    if (const auto known = known_call(output_index)) return *known;
    const std::size_t call = args_seen_.size();
    calls_.emplace(output_index, call);
    args_seen_.push_back(false);
    out.emplace_back(provider_event::CallStarted{string_member(item, "call_id"), string_member(item, "name"), call});
    return call;
  }

  void item_added(const Json& value, std::int64_t output_index, std::vector<ProviderEvent>& out) {
    const Json* item = function_call_item(value);
    if (!item) return;
    const std::size_t call = register_call(output_index, *item, out);
    if (std::string args = arguments_of(*item); !args.empty()) {
      args_seen_[call] = true;
      out.emplace_back(provider_event::CallArgumentsDelta{std::move(args), call});
    }
  }

  void arguments_delta(const Json& value, std::int64_t output_index, std::vector<ProviderEvent>& out) {
    const auto call = known_call(output_index);
    std::string delta = string_member(value, "delta");
    if (!call || delta.empty()) return;
    args_seen_[*call] = true;
    out.emplace_back(provider_event::CallArgumentsDelta{std::move(delta), *call});
  }

  // The whole argument text, used only when nothing came for the call before.
  void whole_arguments(std::size_t call, std::string args, std::vector<ProviderEvent>& out) {
    if (args_seen_[call]) return;
    args_seen_[call] = true;
    if (!args.empty()) out.emplace_back(provider_event::CallArgumentsDelta{std::move(args), call});
  }

  void item_done(const Json& value, std::int64_t output_index, std::vector<ProviderEvent>& out) {
    const Json* item = function_call_item(value);
    if (!item) return;
    whole_arguments(register_call(output_index, *item, out), arguments_of(*item), out);
  }

  void completed(const Json& value, bool incomplete, std::vector<ProviderEvent>& out) {
    static const Json kNoResponse;
    const auto it = value.find("response");
    const Json& response = it == value.end() ? kNoResponse : *it;
    if (const Json* usage = pointer_member(response, "/usage"); usage && usage->is_object()) {
      const std::int64_t input = count_member(*usage, "input_tokens");
      const std::int64_t cached = std::min(count_at(*usage, "/input_tokens_details/cached_tokens"), input);
      out.emplace_back(
          provider_event::Usage{TokenUsage{input - cached, count_member(*usage, "output_tokens"), cached, 0}});
    }
    const Json* reason = pointer_member(response, "/incomplete_details/reason");
    const std::string why = reason && reason->is_string() ? reason->get<std::string>() : std::string{};
    StopReason stop = incomplete ? StopReason::Other : StopReason::EndTurn;
    if (why == "max_output_tokens")
      stop = StopReason::MaxTokens;
    else if (why == "content_filter" || refused_)
      stop = StopReason::Refusal;
    else if (!calls_.empty())
      stop = StopReason::ToolUse;
    out.emplace_back(provider_event::Stopped{stop});
    done_ = true;
  }

  std::vector<bool> args_seen_;
  std::unordered_map<std::int64_t, std::size_t> calls_;
  bool refused_ = false;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<StreamDecoder> make_responses_decoder() {
  return std::make_unique<ResponsesDecoder>();
}

}  // namespace korvane::assistant
