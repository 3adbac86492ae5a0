// What a model service may send that the program must survive: arguments nested past any
// reader's stack, an answer far past any real one, an answer without end. The service is
// the loopback fake speaking each protocol's wire format; the session runs on the
// assistant service's thread and saves into a real database.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>
#include <vector>

#include "assistant/answer.h"
#include "assistant/json_depth.h"
#include "assistant/service.h"
#include "testsupport/fake_provider.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace korvane::assistant {
namespace {

using namespace std::chrono_literals;
using hosts::ProviderProtocol;
using testsupport::FakeChunk;
using testsupport::FakeReply;

// What ask() saw of one turn. When the turn finishes, either end or failure is set; both stay
// empty if the session did not start or the wait ran out.
struct Turn {
  std::size_t text_bytes = 0;  // of the TextDelta events the panel got
  std::optional<TurnEnd> end;
  std::optional<TurnFailure> failure;
};

// A whole assistant on an empty database, made anew for each case so that saved() and the fake's
// request list hold that case alone. Members are destroyed in reverse order: the service goes
// first, while the fake provider, the store and the directory it may still use are standing.
struct Fixture {
  testsupport::TempDir dir{"korvane-answer-limits"};
  std::shared_ptr<ConversationStore> store = *ConversationStore::open(dir.path() / "assistant.db");
  testsupport::FakeProvider fake;
  AssistantService service;

  Fixture() { start_assistant_service(service, open_assistant_context(service.runtime(), store, {})); }

  // One message through a fresh session, up to the turn's end.
  Turn ask(ProviderProtocol protocol) {
    SessionSettings settings;
    settings.provider.public_id = "prov";
    settings.provider.protocol = protocol;
    settings.provider.base_url = fake.url("/v1");
    settings.model = "m";
    settings.language = "English";
    settings.conversation = NewConversation{"web", "host-1"};
    auto handle = service.start_session(std::move(settings));
    EXPECT_TRUE(handle);
    if (!handle) return {};
    // Events are read from this queue on the test's thread, while the turn itself runs on the
    // service's.
    const auto queue = handle->shared_events();
    UserRequest question;
    question.text = "list the files";
    EXPECT_TRUE(handle->send(request::Message{question}));
    Turn turn;
    const bool ended = testsupport::wait_until(
        [&] {
          // Each look empties the queue before it decides, so text that arrived along with the
          // closing event is counted too.
          while (auto e = queue->take()) {
            if (const auto* text = std::get_if<event::TextDelta>(&*e)) turn.text_bytes += text->text.size();
            if (const auto* done = std::get_if<event::TurnFinished>(&*e)) turn.end = done->end;
            if (const auto* failed = std::get_if<event::TurnFailed>(&*e)) turn.failure = failed->failure;
          }
          return turn.end || turn.failure;
        },
        120s);
    EXPECT_TRUE(ended) << "the turn never ended";
    return turn;
  }

  // The fixture holds one conversation, so any other number is a failure. A failed read gives an
  // empty list, which the callers' size assertions then stop at before indexing into it.
  std::vector<ConversationMessage> saved() {
    const auto listed = store->list_conversations(std::nullopt);
    EXPECT_TRUE(listed && listed->size() == 1);
    if (!listed || listed->empty()) return {};
    auto messages = store->load_conversation_messages(listed->back().public_id);
    EXPECT_TRUE(messages);
    return messages ? std::move(*messages) : std::vector<ConversationMessage>{};
  }
};

FakeReply events(std::vector<std::string> data) {
  return FakeReply::events(data);
}

// One run_command call whose arguments are `arguments`, in the protocol's own events.
FakeReply call_answer(ProviderProtocol protocol, const std::string& arguments) {
  // Built from a string, the value is a JSON string and is not parsed: {"a":1} dumps as
  // "{\"a\":1}", quotes and escapes included. It can therefore be spliced straight into the event
  // text, and broken or very deep arguments still leave the event itself valid JSON.
  const Json args = arguments;  // as a JSON string, the way each protocol carries it
  switch (protocol) {
    case ProviderProtocol::Anthropic:
      // The arguments come as a delta of their own after the block that names the call. The
      // closing "}}" ends the delta and then the event.
      return events(
          {R"({"type":"message_start","message":{"usage":{"input_tokens":9}}})",
           R"({"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"tu","name":"run_command"}})",
           R"({"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":)" +
               args.dump() + "}}",
           R"({"type":"content_block_stop","index":0})",
           R"({"type":"message_delta","delta":{"stop_reason":"tool_use"},"usage":{"output_tokens":4}})",
           R"({"type":"message_stop"})"});
    case ProviderProtocol::OpenAi:
      // Here the id, the name and the whole argument text share one event, so a single chunk must
      // both start the call and fill it.
      return events(
          {R"({"choices":[{"delta":{"tool_calls":[{"index":0,"id":"c","function":{"name":"run_command","arguments":)" +
               args.dump() + "}}]}}]}",
           R"({"choices":[{"delta":{},"finish_reason":"tool_calls"}]})", "[DONE]"});
    case ProviderProtocol::OpenAiResponses:
      // The item and its arguments are tied together by output_index, and no stop reason is sent.
      return events(
          {R"({"type":"response.output_item.added","output_index":0,"item":{"type":"function_call","call_id":"fc","name":"run_command"}})",
           R"({"type":"response.function_call_arguments.delta","output_index":0,"delta":)" + args.dump() + "}",
           R"({"type":"response.completed","response":{"usage":{"input_tokens":9,"output_tokens":4}}})"});
  }
  return {};
}

// The plain answer that ends a turn, with the whole text in one delta. The text is dumped as a
// JSON string first, so quotes or line breaks in it cannot break the event.
FakeReply text_answer(ProviderProtocol protocol, const std::string& text) {
  const std::string quoted = Json(text).dump();
  switch (protocol) {
    case ProviderProtocol::Anthropic:
      return events({R"({"type":"content_block_start","index":0,"content_block":{"type":"text"}})",
                     R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)" + quoted + "}}",
                     R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})", R"({"type":"message_stop"})"});
    case ProviderProtocol::OpenAi:
      return events({R"({"choices":[{"delta":{"content":)" + quoted + "}}]}",
                     R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", "[DONE]"});
    case ProviderProtocol::OpenAiResponses:
      return events({R"({"type":"response.output_text.delta","delta":)" + quoted + "}",
                     R"({"type":"response.completed","response":{}})"});
  }
  return {};
}

const ProviderProtocol kProtocols[] = {ProviderProtocol::Anthropic, ProviderProtocol::OpenAi,
                                       ProviderProtocol::OpenAiResponses};

// Follows one call with 300,000 levels of nesting through refusal, the next request and the
// database, for each protocol. The arguments are 600,000 bytes, well under the 4 MiB an answer may
// hold, so it is the depth check that refuses them and not the byte bound.
TEST(AnswerLimits, DeeplyNestedArgumentsFailTheCallAndTheTurnGoesOn) {
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  for (const auto protocol : kProtocols) {
    SCOPED_TRACE(static_cast<int>(protocol));
    Fixture f;
    // Replies are queued in the order they are used: the first makes the call, the second answers
    // the request that carries the call's error back.
    f.fake.push(call_answer(protocol, deep));
    f.fake.push(text_answer(protocol, "I will not nest so deep again."));
    const Turn turn = f.ask(protocol);
    EXPECT_FALSE(turn.failure);
    EXPECT_EQ(turn.end, TurnEnd::None);

    // The model is told why its call did not run, in the request after it.
    const auto requests = f.fake.requests();
    // Asserted, not just expected, because the next lines index the second request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find(kTooDeepArguments), std::string::npos);
    EXPECT_EQ(requests[1].body.find("[[[["), std::string::npos) << "the deep text is not sent back";

    const auto messages = f.saved();
    ASSERT_EQ(messages.size(), 4u) << "the question, the call, its result and the answer were saved";
    // Calls are placed after text and reasoning when the answer is finished, so the call is the
    // message's last part.
    const auto* call = std::get_if<part::ToolCall>(&messages[1].parts.back());
    ASSERT_NE(call, nullptr);
    // The refusal text stands in for the input itself, so the deep value is neither saved nor met
    // by a later reader of the conversation.
    EXPECT_EQ(call->input, Json(std::string(kTooDeepArguments)));
    const auto* result = std::get_if<part::ToolResult>(&messages[2].parts.front());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->status, CallStatus::Error);
    EXPECT_NE(result->output.find(kTooDeepArguments), std::string::npos);
  }
}

TEST(AnswerLimits, NestingIsCountedOutsideStringsOnly) {
  struct Nesting {
    std::string text;
    std::size_t limit;
    bool within;
  };
  // Brackets within strings do not count, which turns on reading escapes correctly. In ["\\",
  // [[]]] the escaped backslash leaves the next quote to close the string, so the brackets after
  // it count and reach 3, past the limit of 2. In ["\\\"[[[["] the quote is escaped, the string
  // stays open and the depth is 1. The unclosed "[[[" fails as well: opening brackets alone pass
  // the limit.
  const Nesting cases[] = {
      {"[[1]]", 2, true},
      {"[[[1]]]", 2, false},
      {R"({"a":{"b":[]}})", 3, true},
      {R"({"a":{"b":[{}]}})", 3, false},
      {R"(["[[[[", "\"[[[["])", 1, true},
      {R"(["\\", [[]]])", 2, false},
      {R"(["\\\"[[[["])", 1, true},
      {"[[[", 2, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nests_within(c.text, c.limit), c.within) << c.text;
  // The bound is inclusive: 100 levels parse and 101 are discarded.
  EXPECT_TRUE(parse_json_within(std::string(100, '[') + std::string(100, ']'), kMaxAnswerJsonDepth).is_array());
  EXPECT_TRUE(parse_json_within(std::string(101, '[') + std::string(101, ']'), kMaxAnswerJsonDepth).is_discarded());
}

// The process's highest resident size so far, which Linux gives in KiB. It never goes down, so a
// difference of two readings shows only growth past the earlier peak.
long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 64 KiB of text in one Chat Completions event.
std::string text_event(char fill) {
  // The blank line at the end closes the server-sent event. The fill must be a character that JSON
  // leaves unescaped, as it is put between the quotes unchanged.
  return "data: " + std::string(R"({"choices":[{"delta":{"content":")") + std::string(64 * 1024, fill) + R"("}}]})" +
         "\n\n";
}

// Sends far more text than an answer may hold, once with an end and once without, and expects the
// same cut from both. At 64 KiB a piece, 64 pieces fill the 4 MiB exactly, and the next one is
// refused.
TEST(AnswerLimits, AnAnswerPastTheBoundEndsTheTurnWithANotice) {
  struct Length {
    const char* name;
    std::uint64_t pieces;  // of 64 KiB
  };
  // 1600 pieces of 64 KiB make 104,857,600 bytes, 25 times the bound.
  const Length cases[] = {{"100 MB", 1600}, {"endless", FakeChunk::kForever}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    FakeReply reply;
    reply.headers = {{"content-type", "text/event-stream"}};
    reply.chunks = {{.bytes = text_event('a'), .delay = {}, .times = c.pieces},
                    {.bytes = "data: [DONE]\n\n", .delay = {}, .times = 1}};
    f.fake.push(reply);
    // Read after the fixture is up and before the turn, so the cost of the setup is left out. The
    // second case starts from the peak the first one left.
    const long before = peak_rss_kib();
    const Turn turn = f.ask(ProviderProtocol::OpenAi);
    EXPECT_FALSE(turn.failure);
    EXPECT_EQ(turn.end, TurnEnd::TooLong);
    EXPECT_LE(turn.text_bytes, kMaxAnswerBytes);
    // Had a whole 64 KiB piece still fitted, the cut would have come too early.
    EXPECT_GT(turn.text_bytes, kMaxAnswerBytes - 64 * 1024) << "everything up to the bound is shown";
    // Copies of the bound (the sanitizers' allocator holds freed blocks a while), never
    // the answer held whole: that alone, with its copies in the queue and the save,
    // would take several times its 100 MB.
    EXPECT_LT(peak_rss_kib() - before, 192 * 1024);

    const auto messages = f.saved();
    // The question and the cut answer. The answer is saved although its stream never reached a
    // proper end.
    ASSERT_EQ(messages.size(), 2u);
    const auto& parts = messages[1].parts;
    ASSERT_EQ(parts.size(), 2u);
    const auto* text = std::get_if<part::Text>(&parts[0]);
    ASSERT_NE(text, nullptr);
    // What was saved is as long as what the panel was sent, so reopening the conversation shows no
    // less than the user saw.
    EXPECT_EQ(text->text.size(), turn.text_bytes);
    EXPECT_EQ(parts[1], Part(part::Notice{NoticeKind::TooLong}));
    EXPECT_EQ(f.fake.requests().size(), 1u) << "a cut answer is not asked again";
  }
}

}  // namespace
}  // namespace korvane::assistant
