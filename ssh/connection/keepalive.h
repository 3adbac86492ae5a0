#pragma once

// Whether a connection still answers. Its owner pings it at most one interval apart
// (`ping_server`) and tells each answer; a connection that answered none of its pings
// for `max` intervals in a row is given up. `keep_alive` does both for a session whose
// owner has no ping loop of its own.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/watch.h"
#include "ssh/connection/client_config.h"
#include "ssh/connection/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh {

class SshSession;

struct KeepaliveLimits {
  Duration interval = std::chrono::seconds(30);
  std::uint32_t max = 3;
};

// The limits every session keeps, from the one client configuration.
KeepaliveLimits keepalive_limits();

class Keepalive {
 public:
  using Clock = std::chrono::steady_clock;
  Keepalive(KeepaliveLimits limits, Clock::time_point now) : limits_(limits), last_answer_(now) {}

  void answered(Clock::time_point now) { last_answer_ = now; }
  bool given_up(Clock::time_point now) const { return now - last_answer_ >= limits_.interval * limits_.max; }
  const KeepaliveLimits& limits() const { return limits_; }

 private:
  KeepaliveLimits limits_;
  Clock::time_point last_answer_;
};

// What a given-up connection ends with.
Error keepalive_error();
bool is_keepalive_error(const Error& error);

struct KeepalivePings {
  KeepaliveLimits limits = keepalive_limits();
  // Between the starts of two pings; never longer than the keepalive interval.
  Duration period = std::chrono::seconds(30);
  Duration reply_limit = std::chrono::seconds(5);
};

enum class KeepaliveEnd : std::uint8_t { Stopped, GivenUp };

// Each ping's round trip, or nothing when it went unanswered; false stops the pings.
using PingReport = std::function<bool(std::optional<Duration>)>;

// Pings the session until `stop` changes, the session is gone or closed, or `report`
// says no more (Stopped), or until the connection is given up (GivenUp). Holds the
// session only while a ping waits, and a stop cancels that ping at once.
asio::awaitable<KeepaliveEnd> keep_alive(std::weak_ptr<SshSession> session, KeepalivePings pings,
                                         base::CancelReceiver stop, PingReport report = {});

}  // namespace korvane::ssh
