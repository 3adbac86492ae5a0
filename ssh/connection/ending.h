#pragma once

// The polite end of a session and a round-trip measurement, both built on a ping
// that the server has to answer.

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

class SshSession;

struct EndingLimits {
  Duration ping = std::chrono::seconds(1);
  Duration disconnect = std::chrono::seconds(2);  // sending the disconnect and waiting for the end
};

inline constexpr Duration kLatencyLimit = std::chrono::seconds(5);

// Sends a request that wants an answer and waits for it: true when the server
// answered (also with a refusal), false on a broken session or at the limit.
asio::awaitable<bool> ping_server(ConnectionTask& task, SshSession& session, Duration limit);

// Pings, then disconnects (reason 11, by application) with `description` and waits
// for the server to close the connection. Never fails; each step has its limit.
asio::awaitable<void> end_session(ConnectionTask& task, std::shared_ptr<SshSession> session, std::string description,
                                  EndingLimits limits = {});

// One round trip to the server, or nothing when it could not be measured in time.
asio::awaitable<std::optional<Duration>> measure_latency(ConnectionTask& task, SshSession& session,
                                                         Duration limit = kLatencyLimit);

}  // namespace korvane::ssh
