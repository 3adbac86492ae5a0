#pragma once

// What one Chat Completions event says, as far as the answer needs it, read straight from
// the event's JSON: the answer streams many thousands of small events, and a document per
// event cost several times what the network does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::assistant {

struct ChatCallPiece {
  std::optional<std::int64_t> index;
  std::string id;
  std::string name;
  std::string arguments;
  bool operator==(const ChatCallPiece&) const = default;
};

struct ChatChunk {
  bool is_object = false;
  bool has_error = false;
  std::string reasoning_content;
  std::string reasoning;
  std::string content;
  std::vector<ChatCallPiece> calls;
  std::optional<std::string> finish_reason;
  bool has_usage = false;
  std::int64_t prompt = 0;
  std::int64_t completion = 0;
  std::optional<std::int64_t> cached;
  std::optional<std::int64_t> cache_hits;
  bool operator==(const ChatChunk&) const = default;
};

// Reads one event's data into `chunk` (a fresh one); false when the data is not JSON.
// Members are read as the lenient document readers read them: a value of another type
// counts as empty or none, a later member of the same name wins, only the first choice
// counts, and a number is whole when it is a non-negative integer.
bool read_chat_chunk(std::string_view data, ChatChunk& chunk);

}  // namespace korvane::assistant
