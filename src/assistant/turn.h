#pragma once

// The turn engine: a session is one coroutine that owns its TurnState, takes the panel's
// requests and runs each message as a turn of at most 30 model requests. Every wait (a
// stream, a retry's delay, the calls' results) races the request channel, so Stop, or the
// panel dropping its handle, ends it at once; the turn is saved whatever its end.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "assistant/provider.h"
#include "assistant/records.h"
#include "assistant/session.h"
#include "base/channel.h"

namespace korvane::assistant {

inline constexpr std::uint32_t kMaxSteps = 30;
inline constexpr std::uint32_t kMaxCommandRuns = 14;  // one more ends the turn
inline constexpr std::uint32_t kMaxRetries = 4;

asio::awaitable<void> run_session(SessionSettings settings, SessionServices services,
                                  base::Receiver<SessionRequest> requests, std::shared_ptr<EventQueue> events);

bool is_retryable(const ProviderError& error);
// The wait before retry number `attempt` + 1; `random` spreads the back-off by ±20 %.
std::chrono::milliseconds retry_delay(const ProviderError& error, std::uint32_t attempt, std::uint64_t random);

enum class ContextCheck { Room, Trim, Full };
// Where the last answer's usage puts the conversation against the window.
ContextCheck check_context(const TokenUsage& last, std::uint64_t window);

}  // namespace korvane::assistant
