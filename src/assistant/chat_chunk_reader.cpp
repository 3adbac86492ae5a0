/*
 * Fills a ChatChunk in one pass over the event's JSON, with one small reader per nested object.
 * The readers hand on a single JsonScanner, so each must consume its value whole, by reading or
 * skipping it, before the next member can be read. A reader returns false on malformed input, and
 * that stops the whole read. Fields are cleared when their member is met, which lets a repeated
 * member replace the earlier one.
 */
#include "assistant/chat_chunk_reader.h"

#include <cstring>

#include "assistant/json_scan.h"

namespace korvane::assistant {
namespace {

// Compared at the name's known length, which the compiler unrolls.
template <std::size_t N>
bool is(std::string_view key, const char (&name)[N]) {
  // N counts the literal's closing zero, so "id" has N = 3 and a length of 2. Comparing sizes
  // first keeps memcmp inside the key.
  return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// A text member: a string, or empty for any other value.
bool text(JsonScanner& s, std::string& out) {
  if (s.peek() == '"') return s.read_string(out);
  // Clearing matters when a name repeats: "content":"a" followed by "content":null ends up empty.
  out.clear();
  return s.skip_value();
}

bool optional_text(JsonScanner& s, std::optional<std::string>& out) {
  if (s.peek() != '"') {
    out.reset();
    return s.skip_value();
  }
  out.emplace();
  return s.read_string(*out);
}

bool read_function(JsonScanner& s, ChatCallPiece& call) {
  return s.members([&](std::string_view key) {
    if (is(key, "name")) return text(s, call.name);
    if (is(key, "arguments")) return text(s, call.arguments);
    return s.skip_value();
  });
}

bool read_call(JsonScanner& s, ChatCallPiece& call) {
  return s.members([&](std::string_view key) {
    if (is(key, "index")) return s.read_whole(call.index);
    if (is(key, "id")) return text(s, call.id);
    if (!is(key, "function")) return s.skip_value();
    // A second function member starts afresh; without this, one that has only arguments would keep
    // the first one's name.
    call.name.clear();
    call.arguments.clear();
    return s.peek() == '{' ? read_function(s, call) : s.skip_value();
  });
}

// Every entry is a piece of a call, one that is no object an empty piece.
bool read_calls(JsonScanner& s, std::vector<ChatCallPiece>& calls) {
  return s.elements([&] {
    // Added before the entry's type is known, so the pieces keep the positions they have in the
    // array.
    calls.emplace_back();
    return s.peek() == '{' ? read_call(s, calls.back()) : s.skip_value();
  });
}

void clear_delta(ChatChunk& chunk) {
  chunk.content.clear();
  chunk.reasoning_content.clear();
  chunk.reasoning.clear();
  chunk.calls.clear();
}

bool read_delta(JsonScanner& s, ChatChunk& chunk) {
  return s.members([&](std::string_view key) {
    if (is(key, "content")) return text(s, chunk.content);
    if (is(key, "reasoning_content")) return text(s, chunk.reasoning_content);
    if (is(key, "reasoning")) return text(s, chunk.reasoning);
    if (!is(key, "tool_calls")) return s.skip_value();
    chunk.calls.clear();
    return s.peek() == '[' ? read_calls(s, chunk.calls) : s.skip_value();
  });
}

bool read_choice(JsonScanner& s, ChatChunk& chunk) {
  return s.members([&](std::string_view key) {
    if (is(key, "finish_reason")) return optional_text(s, chunk.finish_reason);
    if (!is(key, "delta")) return s.skip_value();
    clear_delta(chunk);
    return s.peek() == '{' ? read_delta(s, chunk) : s.skip_value();
  });
}

bool read_choices(JsonScanner& s, ChatChunk& chunk) {
  bool first = true;
  return s.elements([&] {
    // Only the first element can be read, and if it is no object, a later one does not take its
    // place. The rest are still scanned, so broken JSON in them fails the event.
    const bool read = first && s.peek() == '{';
    first = false;
    return read ? read_choice(s, chunk) : s.skip_value();
  });
}

bool read_details(JsonScanner& s, ChatChunk& chunk) {
  return s.members(
      [&](std::string_view key) { return is(key, "cached_tokens") ? s.read_whole(chunk.cached) : s.skip_value(); });
}

bool read_usage(JsonScanner& s, ChatChunk& chunk) {
  // Takes the number first because prompt and completion are plain integers: a value that is not
  // whole leaves it empty and is stored as 0.
  std::optional<std::int64_t> count;
  return s.members([&](std::string_view key) {
    if (is(key, "prompt_tokens") || is(key, "completion_tokens")) {
      std::int64_t& field = is(key, "prompt_tokens") ? chunk.prompt : chunk.completion;
      if (!s.read_whole(count)) return false;
      field = count.value_or(0);
      return true;
    }
    if (is(key, "prompt_cache_hit_tokens")) return s.read_whole(chunk.cache_hits);
    if (!is(key, "prompt_tokens_details")) return s.skip_value();
    chunk.cached.reset();
    return s.peek() == '{' ? read_details(s, chunk) : s.skip_value();
  });
}

bool read_top(JsonScanner& s, ChatChunk& chunk) {
  return s.members([&](std::string_view key) {
    if (is(key, "error")) {
      chunk.has_error = true;
      return s.skip_value();
    }
    if (is(key, "usage")) {
      // Set only for an object, so "usage":null reads as no usage. The counts are reset first: a
      // second usage with only prompt_tokens 12 gives 12 and 0, with nothing left from the first.
      chunk.has_usage = s.peek() == '{';
      chunk.prompt = chunk.completion = 0;
      chunk.cached.reset();
      chunk.cache_hits.reset();
      return chunk.has_usage ? read_usage(s, chunk) : s.skip_value();
    }
    if (!is(key, "choices")) return s.skip_value();
    // Runs before the type check, so a later choices member that is no array still wipes the text,
    // calls and finish reason of an earlier one.
    clear_delta(chunk);
    chunk.finish_reason.reset();
    return s.peek() == '[' ? read_choices(s, chunk) : s.skip_value();
  });
}

}  // namespace

// True means valid JSON, not a usable event: [1] returns true with is_object false, while {}
// followed by more text fails at at_end. On false, chunk may be partly filled.
bool read_chat_chunk(std::string_view data, ChatChunk& chunk) {
  JsonScanner s(data);
  chunk.is_object = s.peek() == '{';
  if (!(chunk.is_object ? read_top(s, chunk) : s.skip_value())) return false;
  return s.at_end();
}

}  // namespace korvane::assistant
