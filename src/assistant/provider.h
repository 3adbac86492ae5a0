#pragma once

// The seam between a conversation's session and a model service: what one request carries,
// the events a streamed answer is read into, how a request fails, and the clock and random
// source the session draws on. The wire protocols implement ProviderClient; the session
// only ever sees these types.
//
//   auto client = factory(provider, model, std::move(key));   // the key is wiped here
//   auto raw = co_await client->stream_answer(input, [&](const ProviderEvent& e) { ... });
//   if (!raw) retry_or_fail(raw.error());

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assistant/records.h"
#include "base/secure.h"
#include "hosts/model/records.h"

namespace korvane::assistant {

// Numbered as the services' failures are classified; the order is stable.
enum class ProviderErrorKind : std::uint8_t {
  KeyRejected,
  NotFound,
  Quota,
  RateLimited,
  Overloaded,
  Context,
  BadRequest,
  Server,
  Network,
  Timeout,
  Protocol,
};

struct ProviderError {
  ProviderErrorKind kind = ProviderErrorKind::Network;
  std::optional<std::string> detail;
  // The HTTP status the failure came with; none for a failure inside a stream or the transport.
  std::optional<std::uint16_t> status;
  std::optional<std::chrono::milliseconds> retry_after;
  bool operator==(const ProviderError&) const = default;
};

// A stream that ended before the protocol's end and without a stop reason.
ProviderError answer_broke_off();

namespace provider_event {
struct TextDelta {
  std::string text;
};
struct ReasoningDelta {
  std::string text;
};
// `call` is the call's position among the answer's calls, in order of appearance.
struct CallStarted {
  std::string id;
  std::string name;
  std::size_t call = 0;
};
struct CallArgumentsDelta {
  std::string text;
  std::size_t call = 0;
};
// Totals so far, never increments.
struct Usage {
  TokenUsage usage;
};
struct Stopped {
  StopReason reason = StopReason::EndTurn;
};
}  // namespace provider_event

using ProviderEvent =
    std::variant<provider_event::TextDelta, provider_event::ReasoningDelta, provider_event::CallStarted,
                 provider_event::CallArgumentsDelta, provider_event::Usage, provider_event::Stopped>;

struct ToolDefinition {
  std::string_view name;
  std::string_view description;
  Json schema;
};

// Everything a request of one step is built from.
struct RequestInput {
  std::string prompt;
  std::vector<ToolDefinition> tools;
  std::vector<ConversationMessage> history;
  // Old tool output before this seq is left out of what is sent.
  std::optional<std::int64_t> elided_before_seq;
};

using AnswerSink = std::function<void(const ProviderEvent&)>;
// The provider's raw record of a complete answer (none when it keeps none), or why it failed.
using AnswerResult = std::expected<std::optional<Json>, ProviderError>;

class ProviderClient {
 public:
  virtual ~ProviderClient() = default;
  // One attempt, never retried here. Events reach `sink` in arrival order. A cancelled
  // wait ends the request at once; what the sink was given stays given.
  virtual asio::awaitable<AnswerResult> stream_answer(RequestInput input, AnswerSink sink) = 0;
  // "protocol|base address|model": stored beside raw records, which are replayed only to
  // a request with the same key.
  virtual std::string source_key() const = 0;
  // The provider's configured window, else the service's default.
  virtual std::uint64_t context_window() const = 0;
};

// Takes the key by value so that the caller's copy is wiped by the move.
using ProviderFactory = std::function<std::unique_ptr<ProviderClient>(
    const hosts::AiProvider& provider, const std::string& model, base::SecretString key)>;

// The session's clock and random source; shared, so it holds no per-session state.
class AssistantEnv {
 public:
  virtual ~AssistantEnv() = default;
  // Milliseconds since 1970 by the system's real-time clock; 0 for a clock before it.
  virtual std::int64_t now_ms() = 0;
  virtual std::uint64_t random_u64() = 0;
};

// The operating system's clock and random source.
std::shared_ptr<AssistantEnv> system_env();

}  // namespace korvane::assistant
