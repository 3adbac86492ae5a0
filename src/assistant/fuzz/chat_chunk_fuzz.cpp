// libFuzzer target for the Chat Completions event reader: any bytes as one event's data.
// The reader and a reading of the document parser's tree by the same rules must agree:
// both refuse the bytes, or both give the same chunk.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "assistant/chat_chunk_reader.h"
#include "testsupport/fuzz_check.h"

namespace {

using korvane::assistant::ChatCallPiece;
using korvane::assistant::ChatChunk;
using Tree = nlohmann::json;

// The member when it is there and the value is an object.
const Tree* object_member(const Tree& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_object() ? &*it : nullptr;
}

// A value of another type reads like a missing one, as empty text.
std::string text(const Tree& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Fractions, negatives and non-numbers give no value; 9223372036854775808 is capped to
// 9223372036854775807.
std::optional<std::int64_t> whole(const Tree& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // This test comes first because is_number_integer also accepts unsigned values, and reading a
  // large one as signed would skip the cap.
  if (it->is_number_unsigned()) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(it->get<std::uint64_t>(), kMax));
  }
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::int64_t>();
  return std::nullopt;
}

ChatCallPiece call_of(const Tree& entry) {
  ChatCallPiece call;
  // An entry that is no object still yields an empty piece, so [5, {"index": 1}] gives two calls
  // and positions are kept.
  if (!entry.is_object()) return call;
  call.index = whole(entry, "index");
  call.id = text(entry, "id");
  if (const Tree* function = object_member(entry, "function")) {
    call.name = text(*function, "name");
    call.arguments = text(*function, "arguments");
  }
  return call;
}

void read_choice(const Tree& choice, ChatChunk& chunk) {
  // Read before the delta, so a choice whose delta is missing or null keeps its finish reason.
  if (const auto it = choice.find("finish_reason"); it != choice.end() && it->is_string())
    chunk.finish_reason = it->get<std::string>();
  const Tree* delta = object_member(choice, "delta");
  if (!delta) return;
  chunk.content = text(*delta, "content");
  chunk.reasoning_content = text(*delta, "reasoning_content");
  chunk.reasoning = text(*delta, "reasoning");
  if (const auto calls = delta->find("tool_calls"); calls != delta->end() && calls->is_array())
    for (const Tree& entry : *calls) chunk.calls.push_back(call_of(entry));
}

void read_usage(const Tree& usage, ChatChunk& chunk) {
  // Even an empty usage object sets this: prompt and completion become 0, while the cache counts
  // stay unset, which keeps absent apart from zero.
  chunk.has_usage = true;
  chunk.prompt = whole(usage, "prompt_tokens").value_or(0);
  chunk.completion = whole(usage, "completion_tokens").value_or(0);
  chunk.cache_hits = whole(usage, "prompt_cache_hit_tokens");
  if (const Tree* details = object_member(usage, "prompt_tokens_details"))
    chunk.cached = whole(*details, "cached_tokens");
}

ChatChunk reference(const Tree& value) {
  ChatChunk chunk;
  chunk.is_object = value.is_object();
  if (!chunk.is_object) return chunk;
  // The key alone counts, so "error": null is an error too.
  chunk.has_error = value.contains("error");
  if (const Tree* usage = object_member(value, "usage")) read_usage(*usage, chunk);
  const auto choices = value.find("choices");
  // Only the first choice is read; when it is not an object, later ones are not tried.
  if (choices != value.end() && choices->is_array() && !choices->empty() && choices->front().is_object())
    read_choice(choices->front(), chunk);
  return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The last argument turns exceptions off: bad bytes give a discarded tree. A repeated key keeps
  // its last value, which the reader has to match.
  const Tree tree = Tree::parse(bytes.begin(), bytes.end(), nullptr, false);
  ChatChunk chunk;
  const bool read = korvane::assistant::read_chat_chunk(bytes, chunk);
  FUZZ_CHECK(read == !tree.is_discarded());
  // Valid JSON that is no object, such as [], is compared as well; after a refusal the chunk's
  // content is not checked.
  if (read) FUZZ_CHECK(chunk == reference(tree));
  return 0;
}
