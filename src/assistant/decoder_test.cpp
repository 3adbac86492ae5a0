#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assistant/testing/event_text.h"
#include "assistant/wire.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;
using testing::event_texts;

struct Decoded {
  std::vector<std::string> events;
  std::optional<std::string> raw;
  bool done = false;
  std::optional<ProviderError> error;
};

Decoded decode(ProviderProtocol protocol, const std::vector<std::string>& data) {
  auto decoder = make_stream_decoder(protocol);
  Decoded out;
  for (const auto& d : data) {
    auto events = decoder->feed({d, std::nullopt});
    if (!events) {
      out.error = events.error();
      break;
    }
    for (const auto& t : event_texts(*events)) out.events.push_back(t);
  }
  out.done = decoder->is_done();
  if (auto raw = decoder->finish()) out.raw = compact_json(*raw);
  return out;
}

struct Case {
  const char* name;
  ProviderProtocol protocol;
  std::vector<std::string> data;
  std::vector<std::string> events;
  std::optional<std::string> raw;
  bool done;
};

TEST(WireDecoderTest, EventsBecomeProviderEvents) {
  const Case cases[] = {
      {"messages: usage, thinking, text, two calls by block index",
       ProviderProtocol::Anthropic,
       {R"({"type":"message_start","message":{"usage":{"input_tokens":10,"cache_read_input_tokens":5}}})",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking"}})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm"}})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"signature_delta","signature":"sig"}})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t1","name":"run"}})",
        R"({"type":"content_block_start","index":2,"content_block":{"type":"redacted_thinking","data":"z"}})",
        R"({"type":"content_block_start","index":3,"content_block":{"type":"tool_use","id":"t2","name":"read"}})",
        R"({"type":"content_block_delta","index":3,"delta":{"type":"input_json_delta","partial_json":"{\"p\":"}})",
        R"({"type":"content_block_delta","index":1,"delta":{"type":"input_json_delta","partial_json":"{\"c\":1}"}})",
        R"({"type":"content_block_delta","index":3,"delta":{"type":"input_json_delta","partial_json":"2}"}})",
        R"({"type":"content_block_delta","index":7,"delta":{"type":"input_json_delta","partial_json":"lost"}})",
        R"({"type":"content_block_stop","index":1})", R"({"type":"content_block_stop","index":3})",
        R"({"type":"ping"})",
        R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":42}})",
        R"({"type":"message_stop"})"},
       {"usage:10/0/5/0", "reasoning:hm", "call0:t1/run", "call1:t2/read", "args1:{\"p\":", "args0:{\"c\":1}",
        "args1:2}", "usage:10/42/5/0", "stop:tool_use"},
       R"([{"type":"thinking","thinking":"hm","signature":"sig"},{"type":"tool_use","id":"t1","name":"run","input":{"c":1}},)"
       R"({"type":"redacted_thinking","data":"z"},{"type":"tool_use","id":"t2","name":"read","input":{"p":2}}])",
       true},
      {"messages: text, unknown stop, a call without input",
       ProviderProtocol::Anthropic,
       {R"({"type":"message_start","message":{}})",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":"He"}})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"llo"}})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t","name":"n"}})",
        R"({"type":"content_block_stop","index":1})", R"({"type":"message_delta","delta":{"stop_reason":"sleepy"}})"},
       {"text:He", "text:llo", "call0:t/n", "stop:other"},
       R"([{"type":"text","text":"Hello"},{"type":"tool_use","id":"t","name":"n","input":{}}])",
       false},
      {"messages: only an unknown event",
       ProviderProtocol::Anthropic,
       {R"({"type":"future"})", "5", R"({"type":"message_stop"})"},
       {},
       std::nullopt,
       true},
      {"chat: reasoning both keys, text, calls by index and without, usage",
       ProviderProtocol::OpenAi,
       {R"({"choices":[{"delta":{"reasoning_content":"a","reasoning":"b"}}]})",
        R"({"choices":[{"delta":{"content":"","reasoning":""}}]})", R"({"choices":[{"delta":{"content":"hi"}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"x","function":{"name":"run","arguments":"{\"c\""}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"ignored","function":{"arguments":":1}"}}]}}]})",
        R"({"choices":[{"delta":{"tool_calls":[{"function":{"name":"read"}}]}}]})",
        R"({"choices":[{"delta":{},"finish_reason":null}]})",
        R"({"choices":[{"delta":{},"finish_reason":"function_call"}]})",
        R"({"choices":[],"usage":{"prompt_tokens":100,"completion_tokens":20,"prompt_tokens_details":{"cached_tokens":30}}})",
        " [DONE]\n"},
       {"reasoning:a", "reasoning:b", "text:hi", "call0:x/run", "args0:{\"c\"", "args0::1}", "call1:/read",
        "stop:tool_use", "usage:70/20/30/0"},
       R"({"reasoning_content":"ab"})",
       true},
      {"chat: members of other types read as empty or none",
       ProviderProtocol::OpenAi,
       {R"({"choices":[{"delta":{"content":5,"tool_calls":[7,{"index":0,"id":"late","function":"x"}]},"finish_reason":5}],"usage":null})",
        R"({"choices":[{"delta":{"tool_calls":{"index":1}},"finish_reason":"stop"}]})", R"(["not","an","object"])"},
       {"call0:/", "stop:end_turn"},
       std::nullopt,
       false},
      {"chat: cache hits from the second field, clamped",
       ProviderProtocol::OpenAi,
       {R"({"usage":{"prompt_tokens":100,"completion_tokens":1,"prompt_cache_hit_tokens":150}})",
        R"({"choices":[{"delta":{},"finish_reason":"length"}]})"},
       {"usage:0/1/100/0", "stop:max_tokens"},
       std::nullopt,
       false},
      {"responses: text, reasoning, a call whose arguments stream, one whose arguments come whole",
       ProviderProtocol::OpenAiResponses,
       {R"({"type":"response.reasoning_summary_text.delta","delta":"think"})",
        R"({"type":"response.output_text.delta","delta":"ok"})",
        R"({"type":"response.output_item.added","output_index":1,"item":{"type":"function_call","call_id":"k1","name":"run","arguments":"{"}})",
        R"({"type":"response.function_call_arguments.delta","output_index":1,"delta":"}"})",
        R"({"type":"response.function_call_arguments.delta","output_index":9,"delta":"lost"})",
        R"({"type":"response.function_call_arguments.done","output_index":1,"arguments":"{}"})",
        R"({"type":"response.output_item.done","output_index":1,"item":{"type":"function_call","call_id":"k1","name":"run","arguments":"{}"}})",
        R"({"type":"response.output_item.done","output_index":3,"item":{"type":"function_call","call_id":"k2","name":"read","arguments":"{\"p\":1}"}})",
        R"({"type":"response.completed","response":{"usage":{"input_tokens":50,"output_tokens":7,"input_tokens_details":{"cached_tokens":20}}}})"},
       {"reasoning:think", "text:ok", "call0:k1/run", "args0:{", "args0:}", "call1:k2/read", "args1:{\"p\":1}",
        "usage:30/7/20/0", "stop:tool_use"},
       std::nullopt,
       true},
      {"responses: refusal and an incomplete answer",
       ProviderProtocol::OpenAiResponses,
       {R"({"type":"response.refusal.delta","delta":"no"})", R"({"type":"response.incomplete","response":{}})"},
       {"text:no", "stop:refusal"},
       std::nullopt,
       true},
      {"responses: output limit",
       ProviderProtocol::OpenAiResponses,
       {R"({"type":"response.incomplete","response":{"incomplete_details":{"reason":"max_output_tokens"}}})"},
       {"stop:max_tokens"},
       std::nullopt,
       true},
      {"responses: done alone", ProviderProtocol::OpenAiResponses, {"[DONE]"}, {}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const auto d = decode(c.protocol, c.data);
    EXPECT_FALSE(d.error.has_value()) << c.name << ": " << d.error->detail.value_or("");
    EXPECT_EQ(d.events, c.events) << c.name;
    EXPECT_EQ(d.raw, c.raw) << c.name;
    EXPECT_EQ(d.done, c.done) << c.name;
  }
}

TEST(WireDecoderTest, BrokenAndErrorEventsEndTheAnswer) {
  struct ErrorCase {
    ProviderProtocol protocol;
    std::string data;
    ProviderErrorKind kind;
    std::optional<std::string> detail;
  };
  const ErrorCase cases[] = {
      {ProviderProtocol::Anthropic, "[DONE]", ProviderErrorKind::Protocol, "an event was not JSON"},
      {ProviderProtocol::OpenAi, "[done]", ProviderErrorKind::Protocol, "an event was not JSON"},
      {ProviderProtocol::Anthropic, R"({"type":"error","error":{"type":"overloaded_error","message":"busy"}})",
       ProviderErrorKind::Overloaded, "busy"},
      {ProviderProtocol::OpenAi, R"({"error":{"code":"rate_limit_exceeded","message":"wait"}})",
       ProviderErrorKind::RateLimited, "wait"},
      {ProviderProtocol::OpenAiResponses, R"({"type":"error","code":"server_error","message":"oops"})",
       ProviderErrorKind::Server, "oops"},
      {ProviderProtocol::OpenAiResponses, R"({"type":"response.failed","response":{}})", ProviderErrorKind::BadRequest,
       "the response failed"},
      {ProviderProtocol::OpenAiResponses,
       R"({"type":"response.failed","response":{"error":{"code":"server_error","message":"boom"}}})",
       ProviderErrorKind::Server, "boom"},
  };
  for (const auto& c : cases) {
    const auto d = decode(c.protocol, {c.data});
    ASSERT_TRUE(d.error.has_value()) << c.data;
    EXPECT_EQ(d.error->kind, c.kind) << c.data;
    EXPECT_EQ(d.error->detail, c.detail) << c.data;
    EXPECT_FALSE(d.error->status.has_value());
  }
}

}  // namespace
}  // namespace korvane::assistant
