/*
 * Feeds hand-written provider stream events to the decoders and compares what comes out with
 * expected texts, kept JSON, end flags and errors. One helper drives a whole stream through a
 * fresh decoder and gathers the results in a plain struct, which the first and last tests check
 * against their tables. The middle test goes one level lower and gives single chat events to
 * read_chat_chunk, with small builders making both the JSON and the chunk it should fill. The
 * cases share no state, so a row can be added or moved without touching the others.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "assistant/chat_chunk_reader.h"
#include "assistant/testing/event_text.h"
#include "assistant/wire.h"

namespace korvane::assistant {
namespace {

using hosts::ProviderProtocol;
using testing::event_texts;

// What one stream left behind, flattened to strings and plain values so that gtest can compare and
// print it.
struct Decoded {
  // One text for each event, in the order the decoder gave them, such as "args1:2}" for a piece of
  // the second call's arguments.
  std::vector<std::string> events;
  // The JSON that finish() gives at the end, written compactly; empty when finish() gives none,
  // which is the expected result for a stream with nothing to keep.
  std::optional<std::string> raw;
  bool done = false;
  std::optional<ProviderError> error;
};

// Plays the strings of `data` in order, one event each, into a decoder made for this call alone.
// It stops at the first refused event, so later strings never reach the decoder; is_done() and
// finish() are still asked after an error.
Decoded decode(ProviderProtocol protocol, const std::vector<std::string>& data) {
  auto decoder = make_stream_decoder(protocol);
  Decoded out;
  for (const auto& d : data) {
    // A new list for each event, since read() fills it and the texts are appended to `out.events`
    // below; a list kept across turns would add earlier events again.
    std::vector<ProviderEvent> events;
    if (auto read = decoder->read({d, std::nullopt}, events); !read) {
      out.error = read.error();
      // Leaving here skips the append, so events that the failing read may already have put in the
      // list are not reported.
      break;
    }
    for (const auto& t : event_texts(events)) out.events.push_back(t);
  }
  // Taken before finish(), so the flag tells what the events themselves brought about and not what
  // closing the decoder might do.
  out.done = decoder->is_done();
  if (auto raw = decoder->finish()) out.raw = compact_json(*raw);
  return out;
}

// A stream that must decode without error, with all it should give. An error has no field here
// because the loop demands that there is none.
struct Case {
  const char* name;
  ProviderProtocol protocol;
  std::vector<std::string> data;
  // Order counts: the vectors are compared element by element, so a stop expected before a usage
  // must also arrive before it.
  std::vector<std::string> events;
  // Compared as text, so the order of keys matters as well as their values. std::nullopt demands
  // that nothing is kept, which differs from an empty JSON value.
  std::optional<std::string> raw;
  bool done;
};

// Whole streams of the three protocols. Calls are numbered by first appearance and not by the
// provider's index: blocks 1 and 3 become call0 and call1, and pieces for an index that was never
// opened, such as 7 or 9, give no event. Arguments may interleave between calls, yet the kept JSON
// joins them for each call: "{\"p\":" and "2}" end as {"p":2}, in block order.
TEST(WireDecoderTest, EventsBecomeProviderEvents) {
  // Usage texts show uncached input, output and cached input first. The chat and responses
  // protocols count cached tokens within the input, so 100 with 30 cached gives usage:70/20/30/0,
  // and 150 hits out of 100 are clamped to 0/1/100/0. The messages protocol counts them apart, so
  // 10 and 5 stay as they are, and its later usage keeps the earlier input: 10/0/5/0 becomes
  // 10/42/5/0. A call is announced once, so an id that comes later is not shown: "late" leaves
  // call0:/ as it was.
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
      {"chat: reasoning under both keys counts once, text, calls by index and without, usage",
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
       {"reasoning:a", "text:hi", "call0:x/run", "args0:{\"c\"", "args0::1}", "call1:/read", "stop:tool_use",
        "usage:70/20/30/0"},
       R"({"reasoning_content":"a"})",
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
    // gtest evaluates the streamed part only when the check fails, and then the error is present,
    // so reading `d.error->detail` never touches an empty optional.
    EXPECT_FALSE(d.error.has_value()) << c.name << ": " << d.error->detail.value_or("");
    EXPECT_EQ(d.events, c.events) << c.name;
    EXPECT_EQ(d.raw, c.raw) << c.name;
    EXPECT_EQ(d.done, c.done) << c.name;
  }
}

// The least that a JSON object yields: the flag set and the other members at their defaults. It is
// the expected result wherever an object holds nothing usable, while a valid text that is no
// object, such as an array, is expected to give a plain ChatChunk{} with the flag unset.
ChatChunk object_chunk() {
  ChatChunk c;
  c.is_object = true;
  return c;
}

ChatChunk content_chunk(std::string content) {
  ChatChunk c = object_chunk();
  c.content = std::move(content);
  return c;
}

// Puts the argument into the JSON as it stands, so the caller supplies the quotes and can pass
// broken strings. It can also close the string and add members: "a","content":"b" makes a delta
// with the key twice.
std::string in_content(std::string_view json_string) {
  return R"({"choices":[{"delta":{"content":)" + std::string(json_string) + "}}]}";
}

// A chunk with one call that has nothing but its index. With std::nullopt the call is still there:
// a number that cannot serve as an index loses the index and not the call.
ChatChunk index_chunk(std::optional<std::int64_t> index) {
  ChatChunk c = object_chunk();
  c.calls.push_back({index, "", "", ""});
  return c;
}

// The number is pasted unchecked, which lets the table try spellings that JSON forbids, such as 01
// or +1, beside valid ones.
std::string with_index(std::string_view number) {
  return R"({"choices":[{"delta":{"tool_calls":[{"index":)" + std::string(number) + "}]}}]}";
}

// A count missing from the JSON is expected as 0, so a usage with only 3 completion tokens is
// usage_chunk(0, 3).
ChatChunk usage_chunk(std::int64_t prompt, std::int64_t completion) {
  ChatChunk c = object_chunk();
  c.has_usage = true;
  c.prompt = prompt;
  c.completion = completion;
  return c;
}

// What one event's JSON gives; none where it is refused as no JSON at all.
TEST(WireDecoderTest, ChatEventsReadAsTheDocumentParserReadsThem) {
  struct ChunkCase {
    const char* name;
    std::string data;
    // Empty means that read_chat_chunk must return false. A filled value means it must return true
    // and leave exactly this chunk.
    std::optional<ChatChunk> chunk;
  };
  // The limit for an index. Both 9223372036854775807 and 18446744073709551615 are expected to give
  // it, the second by clamping; one more than that, 18446744073709551616, is valid JSON but leaves
  // the call without an index.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Balanced nesting 100000 levels deep, placed under a key the reader does not use. A reader that
  // called itself for each level could run out of stack here. The row after it leaves the brackets
  // open and must be refused, so skipped values still have to be well formed.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  ChatChunk calls = object_chunk();
  // The first call stands for the bare 7 in the array: an element that is no object still takes
  // its place, with no index and empty strings.
  calls.calls = {{std::nullopt, "", "", ""}, {1, "b", "n", "{}"}};
  ChatChunk finished = object_chunk();
  finished.finish_reason = "stop";
  // Rows fall into two kinds. Valid JSON with a member of the wrong type is read as if the member
  // were absent, while broken syntax, bad UTF-8 or a number beyond a double's range refuses the
  // whole event. Repeated keys replace and do not merge: a second usage with only
  // completion_tokens drops the first one's 5 prompt tokens. Texts with a NUL byte pass their
  // length to std::string, since the constructor without it would stop at that byte.
  const ChunkCase cases[] = {
      {"short escapes", in_content(R"("a\"b\\c\/d\b\f\n\r\t")"), content_chunk("a\"b\\c/d\b\f\n\r\t")},
      {"unicode escapes and a pair", in_content(R"("\u00e9\u4E2D\ud83d\ude00")"),
       content_chunk("\u00e9\u4e2d\U0001F600")},
      {"an escaped NUL", in_content(R"("a\u0000b")"), content_chunk(std::string("a\0b", 3))},
      {"UTF-8 as it stands", in_content("\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\""),
       content_chunk("\u00e9\u4e2d\U0001F600")},
      {"a key spelled with escapes", R"({"choices":[{"delta":{"con\u0074ent":"x"}}]})", content_chunk("x")},
      {"white space everywhere", " \t\r\n{ \"choices\" : [ { \"delta\" : { \"content\" : \"x\" } } ] } \n",
       content_chunk("x")},
      {"a byte order mark first", "\xef\xbb\xbf" + in_content("\"x\""), content_chunk("x")},
      {"a lone high surrogate", in_content(R"("\ud83d")"), std::nullopt},
      {"a high surrogate before a letter", in_content(R"("\ud83dx")"), std::nullopt},
      {"a high surrogate before another escape", in_content(R"("\ud83d\u0041")"), std::nullopt},
      {"a lone low surrogate", in_content(R"("\ude00")"), std::nullopt},
      {"a short unicode escape", in_content(R"("\u12")"), std::nullopt},
      {"an unknown escape", in_content(R"("\x41")"), std::nullopt},
      {"a raw control character", in_content("\"a\tb\""), std::nullopt},
      {"a byte that is no UTF-8", in_content("\"\xff\""), std::nullopt},
      {"an overlong form", in_content("\"\xc0\xaf\""), std::nullopt},
      {"a surrogate in UTF-8", in_content("\"\xed\xa0\x80\""), std::nullopt},
      {"a broken byte order mark", "\xef\xbb{}", std::nullopt},
      {"a byte order mark after white space", " \xef\xbb\xbf{}", std::nullopt},
      {"members of other types",
       R"({"choices":[{"delta":{"content":5,"reasoning":[],"tool_calls":{}},"finish_reason":{}}],"usage":[1]})",
       object_chunk()},
      {"calls that are no objects, and a function that is none",
       R"({"choices":[{"delta":{"tool_calls":[7,{"index":1,"id":"b","function":{"name":"n","arguments":"{}"}}]}}]})",
       calls},
      {"only the first choice counts", R"({"choices":[5,{"delta":{"content":"x"}}]})", object_chunk()},
      {"a later member wins", in_content(R"("a","content":"b")"), content_chunk("b")},
      {"a later delta replaces the earlier whole",
       R"({"choices":[{"delta":{"content":"a","reasoning":"r"},"delta":{"content":"b"}}]})", content_chunk("b")},
      {"later choices replace the earlier", R"({"choices":[{"delta":{"content":"a"}}],"choices":[{}]})",
       object_chunk()},
      {"a later usage replaces the earlier whole",
       R"({"usage":{"prompt_tokens":5,"completion_tokens":1},"usage":{"completion_tokens":3}})", usage_chunk(0, 3)},
      {"a usage that turns null", R"({"usage":{"prompt_tokens":5},"usage":null})", object_chunk()},
      {"a finish reason that turns null", R"({"choices":[{"finish_reason":"stop","finish_reason":null}]})",
       object_chunk()},
      {"a finish reason after the delta", R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", finished},
      {"deep nesting where it is skipped", R"({"x":)" + deep + "}", object_chunk()},
      {"deep nesting left open", R"({"x":)" + std::string(100000, '[') + "}", std::nullopt},
      {"zero", with_index("0"), index_chunk(0)},
      {"minus zero", with_index("-0"), index_chunk(0)},
      {"a negative number", with_index("-1"), index_chunk(std::nullopt)},
      {"a fraction", with_index("1.0"), index_chunk(std::nullopt)},
      {"an exponent", with_index("1e2"), index_chunk(std::nullopt)},
      {"the largest signed", with_index("9223372036854775807"), index_chunk(kMax)},
      {"the largest unsigned, clamped", with_index("18446744073709551615"), index_chunk(kMax)},
      {"past the largest unsigned", with_index("18446744073709551616"), index_chunk(std::nullopt)},
      {"past the smallest signed", with_index("-9223372036854775809"), index_chunk(std::nullopt)},
      {"a tiny number", with_index("1e-400"), index_chunk(std::nullopt)},
      {"past the double's range", with_index("1e400"), std::nullopt},
      {"past the double's range, negative", with_index("-1.5E+400"), std::nullopt},
      {"a whole number too long for a double", with_index(std::string(400, '9')), std::nullopt},
      {"a leading zero", with_index("01"), std::nullopt},
      {"a point without digits", with_index("1."), std::nullopt},
      {"an exponent without digits", with_index("1e+"), std::nullopt},
      {"a plus sign", with_index("+1"), std::nullopt},
      {"a lone minus", with_index("-"), std::nullopt},
      {"not an object", R"([1,"a",null,true,false,{}])", ChatChunk{}},
      {"a scalar", "\"text\"", ChatChunk{}},
      {"empty", "", std::nullopt},
      {"only white space", " \n", std::nullopt},
      {"cut inside a string", R"({"choices":[{"delta":{"content":"ab)", std::nullopt},
      {"cut after a key", R"({"choices")", std::nullopt},
      {"cut inside an array", R"({"choices":[)", std::nullopt},
      {"cut inside a literal", R"({"x":nul)", std::nullopt},
      {"something after the value", "{} x", std::nullopt},
      {"two values", "{}{}", std::nullopt},
      {"a NUL byte ends the text", std::string("{} \0 x", 6), object_chunk()},
      {"a NUL byte in place of a value", std::string("{\"x\":\0}", 7), std::nullopt},
      {"a comma before the end", R"({"a":[1,]})", std::nullopt},
      {"a comma before the end of an object", R"({"a":1,})", std::nullopt},
      {"no colon", R"({"a" 1})", std::nullopt},
      {"a key that is no string", "{a:1}", std::nullopt},
      {"a literal run on", R"({"x":nullx})", std::nullopt},
      {"a comment", "{}//", std::nullopt},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so a member filled by one event cannot make the next row pass or
    // fail.
    ChatChunk chunk;
    const bool read = read_chat_chunk(c.data, chunk);
    EXPECT_EQ(read, c.chunk.has_value()) << c.name;
    // Both must hold before the comparison: if only one does, the check above has already failed,
    // and `*c.chunk` may be empty. What a refused event leaves in `chunk` is not checked.
    if (read && c.chunk) {
      // Compares through the chunk's own ==, so a failure prints the row's name but not which
      // member differs.
      EXPECT_TRUE(chunk == *c.chunk) << c.name;
    }
  }
}

// Each row is a stream of one event that must end in an error. The end marker is tied to protocol
// and spelling: "[DONE]" is refused as no JSON for the messages protocol, and so is the lower-case
// "[done]" for chat. Otherwise the kind follows the provider's type or code, and a failed response
// that names no error falls back to BadRequest with a fixed detail.
TEST(WireDecoderTest, BrokenAndErrorEventsEndTheAnswer) {
  struct ErrorCase {
    ProviderProtocol protocol;
    std::string data;
    ProviderErrorKind kind;
    // The exact message, whether taken from the event, such as "busy", or supplied by the decoder
    // when the event has none.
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
    // ASSERT and not EXPECT, because the lines below read through `d.error`. A failure here leaves
    // the test at once, so the remaining rows do not run.
    ASSERT_TRUE(d.error.has_value()) << c.data;
    EXPECT_EQ(d.error->kind, c.kind) << c.data;
    EXPECT_EQ(d.error->detail, c.detail) << c.data;
    // These errors come from the content of an event, so the status must stay empty and not be
    // filled with a made-up number.
    EXPECT_FALSE(d.error->status.has_value());
  }
}

}  // namespace
}  // namespace korvane::assistant
