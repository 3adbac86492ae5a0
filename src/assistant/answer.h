#pragma once

// The answer of one step as it streams in: text and reasoning parts growing with each
// delta, the calls' ids, names and argument text, the latest usage and stop reason. When
// the stream is complete it is finished into the message's parts; when the user stops
// it, only its non-empty text and reasoning are kept.
//
//   AnswerInProgress answer{.message_count = history.size()};
//   if (!apply_provider_event(answer, event)) end_as_too_long();   // in arrival order
//   FinishedAnswer done = finish_answer(std::move(answer), raw, client.source_key());

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "assistant/provider.h"
#include "assistant/records.h"

namespace korvane::assistant {

struct PendingCall {
  std::string provider_id;
  std::string name;
  std::string arguments;
};

// What one answer may hold of text, reasoning and call arguments together: a few books'
// worth, far past any real answer, and within what the panel shows without a stall.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{4} << 20;

struct AnswerInProgress {
  std::size_t message_count = 0;  // the history's length when the step began: it numbers the calls
  std::vector<Part> parts;        // Text and Thinking only
  std::vector<PendingCall> calls;
  std::optional<TokenUsage> usage;
  std::optional<StopReason> stop;
  std::size_t bytes = 0;  // of text, reasoning and arguments taken so far
  bool full = false;      // an event would have passed kMaxAnswerBytes: nothing more is taken
};

struct FinishedAnswer {
  std::vector<Part> parts;
  StopReason stop = StopReason::EndTurn;
  std::optional<TokenUsage> usage;
  std::optional<RawAnswer> raw;
};

// False, and the event left out, once the answer is full.
bool apply_provider_event(AnswerInProgress& answer, const ProviderEvent& event);
FinishedAnswer finish_answer(AnswerInProgress answer, std::optional<Json> raw, const std::string& source_key);
std::vector<Part> keep_partial_answer(const AnswerInProgress& answer);

}  // namespace korvane::assistant
