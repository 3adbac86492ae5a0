/*
 * Checks the wire layer's building and parsing without a network, mostly as tables whose rows name
 * an input and the exact result. The first tests cover URLs, headers and default windows, the next
 * whole request bodies made from one sample conversation, and the rest the event framing, error
 * classes, retry delays and model lists. Bodies and headers are compared as text in full where
 * order matters, so a reordered member or header fails too. The helpers endpoint, sample_input and
 * events_of supply the inputs that several rows or tests share.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assistant/http.h"
#include "assistant/protocol.h"
#include "assistant/sse.h"
#include "assistant/wire.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;
using namespace std::chrono_literals;

// The default model has spaces around it on purpose of the body tests: they expect "m1" in the
// request and in the source key, which shows that the name is trimmed.
ProviderEndpoint endpoint(ProviderProtocol protocol, std::string base, std::string key = "sk-1",
                          std::string model = " m1 ") {
  ProviderEndpoint e;
  e.protocol = protocol;
  e.base_url = std::move(base);
  e.model = std::move(model);
  e.api_key = base::SecretString(key);
  return e;
}

// The base is trimmed of white space and closing slashes. When its path already has a version
// segment, the "/v1" of the joined path is left out, so the version never appears twice.
TEST(WireUrlTest, JoinsBaseAndPath) {
  struct Case {
    const char* base;
    const char* path;
    const char* url;
  };
  // A version segment is recognised anywhere in the base's path, as in "/api/v3/openai", and may
  // be "v1beta", but "v" alone and "v1-beta" do not count. Nor does a host named "v1", with or
  // without a scheme: "v1/x" still gets its "/v1/models".
  const Case cases[] = {
      {"https://h.example", "/v1/messages", "https://h.example/v1/messages"},
      {" https://h.example/v1/ ", "/v1/models", "https://h.example/v1/models"},
      {"https://h.example/compatible-mode/v1/", "/v1/chat/completions",
       "https://h.example/compatible-mode/v1/chat/completions"},
      {"https://h.example/api/paas/v4", "/v1/chat/completions", "https://h.example/api/paas/v4/chat/completions"},
      {"https://h.example/api/v3/openai", "/v1/responses", "https://h.example/api/v3/openai/responses"},
      {"https://h.example/v1beta", "/v1/models", "https://h.example/v1beta/models"},
      {"https://h.example/v", "/v1/models", "https://h.example/v/v1/models"},
      {"https://h.example/v1-beta", "/v1/models", "https://h.example/v1-beta/v1/models"},
      {"https://v1/x", "/v1/models", "https://v1/x/v1/models"},
      {"h.example/v1///", "/v1/models", "h.example/v1/models"},
      {"v1/x", "/v1/models", "v1/x/v1/models"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_endpoint_url(c.base, c.path), c.url) << c.base;
}

// Gives each header as one "name: value" line with the secret value readable, so that a comparison
// covers names, values and order at once.
std::vector<std::string> header_lines(const HttpHeaders& headers) {
  std::vector<std::string> lines;
  for (const auto& h : headers) lines.push_back(h.name + ": " + std::string(h.value.view()));
  return lines;
}

// The protocol decides which headers carry the key, and for the Anthropic protocol the host
// decides whether a second one is added: a gateway gets the key as x-api-key and as a bearer
// token, the official host only as x-api-key.
TEST(WireHeaderTest, KeyHeadersFollowProtocolAndHost) {
  struct Case {
    ProviderProtocol protocol;
    const char* base;
    const char* key;
    std::vector<std::string> lines;
  };
  // The second row shows that the host is matched whatever its case or the spaces around it. An
  // empty key sends no key header at all, yet the version header stays. With the OpenAi protocol,
  // even the official Anthropic host gets a bearer token.
  const Case cases[] = {
      {ProviderProtocol::Anthropic,
       "https://api.anthropic.com",
       "k",
       {"anthropic-version: 2023-06-01", "x-api-key: k"}},
      {ProviderProtocol::Anthropic,
       " https://API.Anthropic.com/ ",
       "k",
       {"anthropic-version: 2023-06-01", "x-api-key: k"}},
      {ProviderProtocol::Anthropic,
       "https://gateway.example/anthropic",
       "k",
       {"anthropic-version: 2023-06-01", "x-api-key: k", "authorization: Bearer k"}},
      {ProviderProtocol::Anthropic, "https://gateway.example", "", {"anthropic-version: 2023-06-01"}},
      {ProviderProtocol::OpenAi, "https://api.anthropic.com", "k", {"authorization: Bearer k"}},
      {ProviderProtocol::OpenAiResponses, "https://h.example/v1", "k", {"authorization: Bearer k"}},
      {ProviderProtocol::OpenAi, "http://127.0.0.1:11434/v1", "", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(header_lines(provider_headers(endpoint(c.protocol, c.base, c.key))), c.lines) << c.base;
}

// Goes through build_provider_request rather than provider_headers, because the content type and
// the beta header are added to the key headers while the request is built.
TEST(WireHeaderTest, RequestsStartWithTheContentTypeAndOnlyTheOfficialHostGetsTheBeta) {
  RequestInput input;
  input.prompt = "SYS";
  const auto official =
      build_provider_request(endpoint(ProviderProtocol::Anthropic, "https://api.anthropic.com"), input);
  EXPECT_EQ(header_lines(official.headers),
            (std::vector<std::string>{"content-type: application/json", "anthropic-version: 2023-06-01",
                                      "x-api-key: sk-1", "anthropic-beta: server-side-fallback-2026-07-01"}));
  // Same protocol and key as above with another host: the bearer token appears and the beta header
  // is gone.
  const auto gateway = build_provider_request(endpoint(ProviderProtocol::Anthropic, "https://gw.example"), input);
  EXPECT_EQ(header_lines(gateway.headers),
            (std::vector<std::string>{"content-type: application/json", "anthropic-version: 2023-06-01",
                                      "x-api-key: sk-1", "authorization: Bearer sk-1"}));
  const auto chat = build_provider_request(endpoint(ProviderProtocol::OpenAi, "https://h.example/v1"), input);
  // The base already ends in "/v1", so the path adds only "/chat/completions".
  EXPECT_EQ(chat.url, "https://h.example/v1/chat/completions");
  EXPECT_EQ(header_lines(chat.headers),
            (std::vector<std::string>{"content-type: application/json", "authorization: Bearer sk-1"}));
}

// These are the windows WireClient reports when the endpoint sets none of its own. Local and
// private hosts get the small one, since a model served there often runs with less room.
TEST(WireHostTest, ContextWindowByHost) {
  struct Case {
    ProviderProtocol protocol;
    const char* base;
    std::uint64_t window;
  };
  const Case cases[] = {
      {ProviderProtocol::Anthropic, "https://api.anthropic.com", 200000},
      {ProviderProtocol::OpenAi, "https://api.anthropic.com", 128000},
      {ProviderProtocol::OpenAi, "http://192.168.1.9:1234/v1", 32000},
      {ProviderProtocol::OpenAi, "http://[fd00::5]:8000/v1", 32000},
      {ProviderProtocol::OpenAi, "http://[::1]:8000", 32000},
      {ProviderProtocol::OpenAi, "http://172.32.0.1/v1", 128000},
      {ProviderProtocol::OpenAi, "http://172.31.0.1/v1", 32000},
      {ProviderProtocol::OpenAi, "http://LocalHost:11434/v1", 32000},
      {ProviderProtocol::OpenAi, "http://box.local/v1", 32000},
      {ProviderProtocol::OpenAi, "not a url", 128000},
  };
  for (const auto& c : cases) EXPECT_EQ(default_context_window(endpoint(c.protocol, c.base)), c.window) << c.base;
}

// One conversation of every part kind the requests carry.
std::vector<ConversationMessage> sample_history(const std::optional<RawAnswer>& raw) {
  // The later messages are copies of this one with their own seq, role and parts, so a field not
  // set again keeps the value given here.
  ConversationMessage question{
      .seq = 0, .role = MessageRole::User, .parts = {}, .raw = {}, .stop = {}, .usage = {}, .created_ms = 0};
  question.parts = {part::Context{HostContext{"Debian 12", "ada", "/srv", false, false}},
                    part::Text{"why is disk full?"}};
  ConversationMessage answer = question;
  answer.seq = 1;
  answer.role = MessageRole::Assistant;
  // The call has two ids. Bodies sent back to the source of the raw answer use "toolu_9"; for any
  // other source they use "c1_0".
  answer.parts = {part::Thinking{"hm"}, part::Text{"Let me look."},
                  part::ToolCall{"c1_0", "toolu_9", "run_command", Json::object({{"command", "df -h"}})}};
  answer.raw = raw;
  ConversationMessage results = question;
  results.seq = 2;
  results.role = MessageRole::ToolResults;
  // The result names its call by the first id only, so a builder that sends "toolu_9" has to carry
  // the change over to the result, or the two would no longer match.
  results.parts = {part::ToolResult{"c1_0", CallStatus::Error, "/dev/sda1 100%", 1, {}, {}}};
  ConversationMessage thanks = question;
  thanks.seq = 3;
  // The empty text must leave no trace in any body: no empty block and no extra blank line.
  thanks.parts = {part::Text{""}, part::Text{"thanks"}};
  return {question, answer, results, thanks};
}

// Cuts the sample to its first messages. Three end with the tool results, so the turn is still
// running; four add the next user message, which makes the call part of an earlier turn.
RequestInput sample_input(std::size_t messages, const std::optional<RawAnswer>& raw,
                          std::optional<std::int64_t> elided) {
  RequestInput input;
  input.prompt = "SYS";
  input.tools.push_back({"run_command", "Runs a command", Json::object({{"type", "object"}})});
  input.history = sample_history(raw);
  input.history.resize(messages);
  // Tool output in messages with a smaller seq is replaced by a notice. With 3, that covers the
  // results, whose seq is 2.
  input.elided_before_seq = elided;
  return input;
}

// A raw string, so each \n stays a backslash and an "n", which is how a line feed is written
// inside the JSON bodies below.
constexpr char kContext[] = R"(<context>\nsystem: Debian 12\nuser: ada\nfolder: /srv\n</context>)";

// Bodies are compared as whole strings, so the order of members and the lack of white space are
// part of what is checked.
TEST(WireBodyTest, BodiesAreCompactInTheProtocolsOrder) {
  const std::string context = kContext;
  const std::string local = "http://127.0.0.1:8080/v1";
  // This raw answer lacks the text "Let me look." that the message's parts hold, so a body shows
  // which of the two it was built from.
  const RawAnswer thinking_raw{
      Json::parse(R"([{"type":"thinking","thinking":"hm","signature":"s"},)"
                  R"({"type":"tool_use","id":"toolu_9","name":"run_command","input":{"command":"df -h"}}])"),
      ""};
  struct Case {
    const char* name;
    ProviderEndpoint endpoint;
    RequestInput input;
    std::string body;
  };
  auto official = endpoint(ProviderProtocol::Anthropic, "https://api.anthropic.com");
  RawAnswer official_raw = thinking_raw;
  // A source is the protocol, the base URL and the trimmed model, joined by bars. It has to equal
  // the endpoint's own key for the raw answer to be sent back.
  official_raw.source = "anthropic|https://api.anthropic.com|m1";
  RawAnswer chat_raw{Json::object({{"reasoning_content", "hm"}}), "openai|" + local + "|m1"};
  // With a matching source the messages body repeats the raw blocks, signature included; otherwise
  // it is rebuilt from the parts and the thinking is left out. Chat sends "reasoning_content" back
  // only within the running turn, but keeps "toolu_9" in an earlier one. Changing the model to
  // "m2" changes the source, so the id falls back to "c1_0". Failure is marked by "is_error" in
  // messages and by an "[error] " prefix in responses, and has no mark in chat.
  const Case cases[] = {
      {"messages, another source, elided", endpoint(ProviderProtocol::Anthropic, local),
       sample_input(4, thinking_raw, 3),
       R"({"model":"m1","max_tokens":8192,"stream":true,)"
       R"("system":[{"type":"text","text":"SYS","cache_control":{"type":"ephemeral"}}],)"
       R"("messages":[{"role":"user","content":[{"type":"text","text":")" +
           context +
           R"("},{"type":"text","text":"why is disk full?"}]},)"
           R"({"role":"assistant","content":[{"type":"text","text":"Let me look."},)"
           R"({"type":"tool_use","id":"c1_0","name":"run_command","input":{"command":"df -h"}}]},)"
           R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"c1_0",)"
           R"("content":"[This output was removed to save room in the conversation.]","is_error":true},)"
           R"({"type":"text","text":"thanks","cache_control":{"type":"ephemeral"}}]}],)"
           R"("tools":[{"name":"run_command","description":"Runs a command","input_schema":{"type":"object"}}],)"
           R"("tool_choice":{"type":"auto"}})"},
      {"messages, official host, same source", official, sample_input(3, official_raw, std::nullopt),
       R"({"model":"m1","max_tokens":32000,"stream":true,)"
       R"("system":[{"type":"text","text":"SYS","cache_control":{"type":"ephemeral"}}],)"
       R"("messages":[{"role":"user","content":[{"type":"text","text":")" +
           context +
           R"("},{"type":"text","text":"why is disk full?"}]},)"
           R"({"role":"assistant","content":[{"type":"thinking","thinking":"hm","signature":"s"},)"
           R"({"type":"tool_use","id":"toolu_9","name":"run_command","input":{"command":"df -h"}}]},)"
           R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_9","content":"/dev/sda1 100%",)"
           R"("is_error":true,"cache_control":{"type":"ephemeral"}}]}],)"
           R"("tools":[{"name":"run_command","description":"Runs a command","input_schema":{"type":"object"},)"
           R"("eager_input_streaming":true}],"tool_choice":{"type":"auto"},"output_config":{"effort":"high"},)"
           R"("fallbacks":"default"})"},
      {"chat, same source, in the running turn", endpoint(ProviderProtocol::OpenAi, local),
       sample_input(3, chat_raw, std::nullopt),
       R"({"model":"m1","stream":true,"stream_options":{"include_usage":true},)"
       R"("messages":[{"role":"system","content":"SYS"},{"role":"user","content":")" +
           context +
           R"(\n\nwhy is disk full?"},{"role":"assistant","content":"Let me look.","tool_calls":[{"id":"toolu_9",)"
           R"("type":"function","function":{"name":"run_command","arguments":"{\"command\":\"df -h\"}"}}],)"
           R"("reasoning_content":"hm"},{"role":"tool","tool_call_id":"toolu_9","content":"/dev/sda1 100%"}],)"
           R"("tools":[{"type":"function","function":{"name":"run_command","description":"Runs a command",)"
           R"("parameters":{"type":"object"}}}],"tool_choice":"auto"})"},
      {"chat, same source, an earlier turn, elided", endpoint(ProviderProtocol::OpenAi, local),
       sample_input(4, chat_raw, 3),
       R"({"model":"m1","stream":true,"stream_options":{"include_usage":true},)"
       R"("messages":[{"role":"system","content":"SYS"},{"role":"user","content":")" +
           context +
           R"(\n\nwhy is disk full?"},{"role":"assistant","content":"Let me look.","tool_calls":[{"id":"toolu_9",)"
           R"("type":"function","function":{"name":"run_command","arguments":"{\"command\":\"df -h\"}"}}]},)"
           R"({"role":"tool","tool_call_id":"toolu_9",)"
           R"("content":"[This output was removed to save room in the conversation.]"},)"
           R"({"role":"user","content":"thanks"}],)"
           R"("tools":[{"type":"function","function":{"name":"run_command","description":"Runs a command",)"
           R"("parameters":{"type":"object"}}}],"tool_choice":"auto"})"},
      {"chat, another model", endpoint(ProviderProtocol::OpenAi, local, "k", "m2"),
       sample_input(3, chat_raw, std::nullopt),
       R"({"model":"m2","stream":true,"stream_options":{"include_usage":true},)"
       R"("messages":[{"role":"system","content":"SYS"},{"role":"user","content":")" +
           context +
           R"(\n\nwhy is disk full?"},{"role":"assistant","content":"Let me look.","tool_calls":[{"id":"c1_0",)"
           R"("type":"function","function":{"name":"run_command","arguments":"{\"command\":\"df -h\"}"}}]},)"
           R"({"role":"tool","tool_call_id":"c1_0","content":"/dev/sda1 100%"}],)"
           R"("tools":[{"type":"function","function":{"name":"run_command","description":"Runs a command",)"
           R"("parameters":{"type":"object"}}}],"tool_choice":"auto"})"},
      {"responses, elided error", endpoint(ProviderProtocol::OpenAiResponses, local), sample_input(4, std::nullopt, 3),
       R"({"model":"m1","stream":true,"store":false,"instructions":"SYS","input":[{"role":"user","content":")" +
           context +
           R"(\n\nwhy is disk full?"},{"role":"assistant","content":"Let me look."},)"
           R"({"type":"function_call","call_id":"c1_0","name":"run_command","arguments":"{\"command\":\"df -h\"}"},)"
           R"({"type":"function_call_output","call_id":"c1_0",)"
           R"("output":"[error] [This output was removed to save room in the conversation.]"},)"
           R"({"role":"user","content":"thanks"}],)"
           R"("tools":[{"type":"function","name":"run_command","description":"Runs a command",)"
           R"("parameters":{"type":"object"}}],"tool_choice":"auto"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(build_provider_request(c.endpoint, c.input).body, c.body) << c.name;
}

// The messages protocol keeps the texts as separate blocks of one message, with the cache point on
// the last, while the other two join them with a blank line.
TEST(WireBodyTest, ConsecutiveUserMessagesTravelAsOne) {
  RequestInput input;
  input.prompt = "S";
  ConversationMessage a{.seq = 0,
                        .role = MessageRole::User,
                        .parts = {part::Text{"a"}},
                        .raw = {},
                        .stop = {},
                        .usage = {},
                        .created_ms = 0};
  // An empty message between the two must add neither a block nor a second blank line, and must
  // not keep its neighbours from being joined.
  ConversationMessage empty = a;
  empty.parts = {part::Text{""}};
  ConversationMessage b = a;
  b.parts = {part::Text{"b"}};
  input.history = {a, empty, b};
  const struct {
    ProviderProtocol protocol;
    const char* messages;
  } cases[] = {
      {ProviderProtocol::Anthropic,
       R"("messages":[{"role":"user","content":[{"type":"text","text":"a"},{"type":"text","text":"b","cache_control":{"type":"ephemeral"}}]}])"},
      {ProviderProtocol::OpenAi, R"("messages":[{"role":"system","content":"S"},{"role":"user","content":"a\n\nb"}])"},
      {ProviderProtocol::OpenAiResponses, R"("input":[{"role":"user","content":"a\n\nb"}])"},
  };
  for (const auto& c : cases) {
    const auto body = build_provider_request(endpoint(c.protocol, "http://127.0.0.1"), input).body;
    // Only the part with the messages is looked for, so changes to other members do not break this
    // test.
    EXPECT_NE(body.find(c.messages), std::string::npos) << body;
  }
}

// Every way of cutting `stream` in two gives the same events as the whole.
std::vector<SseEvent> events_of(const std::vector<std::string_view>& pieces) {
  EventStream stream;
  std::vector<SseEvent> all;
  // True asks the stream to go on; read_events returns false from its own callback to stop at a
  // decoder's error.
  const EventStream::Sink take = [&](const SseEvent& e) {
    all.push_back(e);
    return true;
  };
  for (const auto piece : pieces) EXPECT_TRUE(stream.feed(piece, take).has_value());
  // Needed for streams without a closing blank line: it hands out the event still being gathered,
  // such as "last" in the row "no last blank line".
  stream.end(take);
  return all;
}

TEST(WireFramingTest, EventsSurviveEveryCutBetweenPieces) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<SseEvent> events;
  };
  // Only one space after the colon is dropped, so "data:  c" gives " c". The last of two event
  // names wins, while ids and comments are ignored. An event without data is not handed out and
  // its name does not pass to the next one, yet a bare "data" line counts as empty data. A byte
  // that is not UTF-8 becomes U+FFFD, the bytes ef bf bd.
  const Case cases[] = {
      {"lf", "data: a\n\ndata: b\n\n", {{"a", {}}, {"b", {}}}},
      {"crlf", "data: a\r\n\r\ndata: b\r\n\r\n", {{"a", {}}, {"b", {}}}},
      {"lone cr", "data: a\r\rdata: b\r\r", {{"a", {}}, {"b", {}}}},
      {"multi-line data", "data: a\ndata:b\ndata:  c\n\n", {{"a\nb\n c", {}}}},
      {"comments and names", ": keep-alive\nevent: one\nevent: two\ndata: x\nid: 7\n\n:\n\n", {{"x", "two"}}},
      {"no last blank line", "data: a\n\ndata: last", {{"a", {}}, {"last", {}}}},
      {"event without data", "event: ping\n\ndata\n\n", {{"", {}}}},
      {"invalid bytes", "data: \xff\n\n", {{"\xef\xbf\xbd", {}}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(events_of({c.stream}), c.events) << c.name;
    // Both pieces are non-empty at every cut. In "crlf" one cut falls between \r and \n, where
    // taking the \n for another line end would close the event too early; in "invalid bytes" the
    // cuts fall on both sides of the bad byte.
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
      const std::string_view s(c.stream);
      EXPECT_EQ(events_of({s.substr(0, cut), s.substr(cut)}), c.events) << c.name << " cut at " << cut;
    }
  }
}

// The limit counts the whole line with its field name, and holds however the line is spread over
// pieces.
TEST(WireFramingTest, ALineMayHoldEightMebibytesAndNoMore) {
  // A data line of exactly the limit, "data:" included, in two pieces and then its end.
  const std::string full = "data:" + std::string(kMaxEventLine - 5, 'x');
  // All the streams below share this list through `take`, so the count at the end shows that none
  // of the failing ones handed out an event.
  std::vector<SseEvent> events;
  const EventStream::Sink take = [&](const SseEvent& e) {
    events.push_back(e);
    return true;
  };
  EventStream stream;
  ASSERT_TRUE(stream.feed(std::string_view(full).substr(0, 1000), take));
  ASSERT_TRUE(stream.feed(std::string_view(full).substr(1000), take));
  // The first line feed ends the line at exactly the limit and the second ends the event, so the
  // data is the limit less the 5 bytes of "data:".
  ASSERT_TRUE(stream.feed("\n\n", take));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.front().data.size(), kMaxEventLine - 5);

  EventStream whole;
  // One byte too many in a single piece that also holds the line's end: the length is checked for
  // finished lines as well.
  EXPECT_FALSE(whole.feed(full + "y\n", take));
  EventStream spaced;
  EXPECT_FALSE(spaced.feed("data: " + full + "\n\n", take));

  EventStream over;
  ASSERT_TRUE(over.feed(full, take));
  // The line has no end yet. The byte past the limit must fail at once, or a line that never ends
  // could grow without bound.
  const auto too_long = over.feed("y", take);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, ProviderErrorKind::Protocol);
  EXPECT_EQ(too_long.error().detail, "a line of the answer was too long");
  EXPECT_EQ(events.size(), 1u) << "no event from a line too long";
}

// The status gives the first answer, and the words of the body refine it where one status covers
// several causes.
TEST(WireErrorTest, StatusesAndBodiesClassify) {
  struct Case {
    std::uint16_t status;
    const char* body;
    ProviderErrorKind kind;
    std::optional<std::string> detail;
  };
  // A 429 is RateLimited unless its message or code speaks of a quota. 529 stays Overloaded even
  // though its message mentions the context, and 503 is Server unless the text says "Overloaded".
  // The detail is the service's message when there is one, otherwise the body itself; a blank
  // message gives none, and a message that is an object is shown as its JSON.
  const Case cases[] = {
      {401, R"({"error":{"type":"authentication_error","message":"bad key"}})", ProviderErrorKind::KeyRejected,
       "bad key"},
      {403, "", ProviderErrorKind::KeyRejected, std::nullopt},
      {402, "", ProviderErrorKind::Quota, std::nullopt},
      {404, "<html>nope</html>", ProviderErrorKind::NotFound, "<html>nope</html>"},
      {429, R"({"error":{"message":"You exceeded your current quota"}})", ProviderErrorKind::Quota,
       "You exceeded your current quota"},
      {429, R"({"error":{"code":"insufficient_quota","message":"x"}})", ProviderErrorKind::Quota, "x"},
      {429, R"({"error":{"message":"slow down"}})", ProviderErrorKind::RateLimited, "slow down"},
      {529, R"({"error":{"message":"context length"}})", ProviderErrorKind::Overloaded, "context length"},
      {503, R"({"error":{"message":"Overloaded"}})", ProviderErrorKind::Overloaded, "Overloaded"},
      {503, R"({"error":"down"})", ProviderErrorKind::Server, "down"},
      {400, R"({"error":{"code":"context_length_exceeded","message":"m"}})", ProviderErrorKind::Context, "m"},
      {400, R"({"type":"x","message":"   "})", ProviderErrorKind::BadRequest, std::nullopt},
      {418, R"({"error":{"code":42,"message":{"a":1}}})", ProviderErrorKind::BadRequest, R"({"a":1})"},
  };
  for (const auto& c : cases) {
    const auto e = classify_http_failure(c.status, c.body, 2s);
    EXPECT_EQ(e.kind, c.kind) << c.status << " " << c.body;
    EXPECT_EQ(e.detail, c.detail) << c.status << " " << c.body;
    EXPECT_EQ(e.status, c.status);
    // The delay from the headers passes through unchanged for every status, including those such
    // as 401 where waiting does not help.
    EXPECT_EQ(e.retry_after, 2s);
  }
  const std::string long_page(800, 'p');
  // A page of 800 letters is cut to 500 for the detail.
  EXPECT_EQ(classify_http_failure(500, long_page, {}).detail, std::string(500, 'p'));
}

// These errors arrive inside an answer whose status was 200, so only the type, code and message
// can tell what went wrong. unreadable_answer uses the same function for a body that is an error
// object.
TEST(WireErrorTest, ErrorsInsideAnAnswerTakeTheirStatusFromTheirWords) {
  struct Case {
    const char* body;
    ProviderErrorKind kind;
  };
  // The more telling word wins: the code "invalid_api_key" outranks the type
  // "invalid_request_error", "billing" turns a rate limit into Quota, and "prompt is too long"
  // makes a request that is too large a Context error. A type that is not known falls to
  // BadRequest.
  const Case cases[] = {
      {R"({"type":"error","error":{"type":"overloaded_error","message":"busy"}})", ProviderErrorKind::Overloaded},
      {R"({"error":{"type":"invalid_request_error","code":"invalid_api_key"}})", ProviderErrorKind::KeyRejected},
      {R"({"error":{"type":"api_error"}})", ProviderErrorKind::Server},
      {R"({"error":{"code":"model_not_found"}})", ProviderErrorKind::NotFound},
      {R"({"error":{"type":"rate_limit_error","message":"billing"}})", ProviderErrorKind::Quota},
      {R"({"error":{"type":"request_too_large","message":"prompt is too long"}})", ProviderErrorKind::Context},
      {R"({"error":{"type":"whatever"}})", ProviderErrorKind::BadRequest},
  };
  for (const auto& c : cases) {
    const auto e = error_from_answer_json(c.body);
    EXPECT_EQ(e.kind, c.kind) << c.body;
    // The kind is worked out from words, but no status is made up for it, so the field stays
    // empty.
    EXPECT_FALSE(e.status.has_value());
    EXPECT_FALSE(e.retry_after.has_value());
  }
}

// The header in milliseconds goes first, and the one in seconds is used when the first is absent
// or unreadable.
TEST(WireErrorTest, RetryAfterReadsEitherHeader) {
  struct Case {
    std::optional<std::string_view> ms;
    std::optional<std::string_view> seconds;
    std::optional<std::chrono::milliseconds> delay;
  };
  // "1500" wins over "9", while "soon" is no number and leaves " 2 " to give 2000 ms. Negative
  // delays become 0, half a millisecond is cut to 0, and 1.25 seconds are 1250 ms. A date, or a
  // number too large to hold, gives no delay.
  const Case cases[] = {
      {"1500", "9", 1500ms},       {"soon", " 2 ", 2000ms},
      {std::nullopt, "-5", 0ms},   {"0.5", {}, 0ms},
      {{}, "1.25", 1250ms},        {{}, "Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {{}, "1e300", std::nullopt}, {{}, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_retry_after(c.ms, c.seconds), c.delay);
}

// Ids are trimmed and a repeated one is dropped where it comes again, so "b", "a", " b " gives
// "b", "a" and the service's order is kept.
TEST(WireModelListTest, IdsComeInTheServicesOrder) {
  using Ids = std::optional<std::vector<std::string>>;
  struct Case {
    const char* body;
    Ids ids;
  };
  // The list may be under "data", under "models" or be the whole body, and its entries may be
  // objects with an id or a name, or plain strings. Entries of another form are skipped, as 3 and
  // the numeric id are. A "data" that is no array gives none even beside a usable "models". An
  // empty list is a value, which list_models returns as a success.
  const Case cases[] = {
      {R"({"data":[{"id":"b"},{"id":"a"},{"id":" b "}]})", Ids{{"b", "a"}}},
      {R"({"models":[{"name":"a"},{"name":"a"},{"name":" "}]})", Ids{{"a"}}},
      {R"(["x","y",3,{"id":5}])", Ids{{"x", "y"}}},
      {R"({"data":{"id":"a"},"models":["a"]})", std::nullopt},
      {R"({"object":"list"})", std::nullopt},
      {R"({"data":[]})", Ids{std::vector<std::string>{}}},
      {"<html>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_model_list(c.body), c.ids) << c.body;
}

}  // namespace
}  // namespace korvane::assistant
