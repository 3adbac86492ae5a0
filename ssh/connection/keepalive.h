#pragma once

// Whether a connection still answers. Its owner pings it at most one interval apart
// (`ping_server`) and tells each answer; a connection that answered none of its pings
// for `max` intervals in a row is given up.

#include <chrono>
#include <cstdint>

#include "ssh/connection/client_config.h"
#include "ssh/connection/timed_step.h"
#include "ssh/error.h"

namespace korvane::ssh {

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

}  // namespace korvane::ssh
