#pragma once

// The SSH library talks to the agent with blocking reads on the connection's own
// thread, where neither a limit nor a cancel can reach it. The watchdog, on a thread
// of its own, shuts the agent's socket down when one call into the library has waited
// too long or the owner cancels; the library's read then ends and the call returns.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/watch.h"

namespace korvane::ssh {

class AgentWatchdog {
 public:
  enum class Fired { No, TimedOut, Cancelled };

  // Watches the socket behind `agent_fd` (a copy of the descriptor is kept, so the
  // library may close its own at any time).
  AgentWatchdog(int agent_fd, base::CancelReceiver cancel);
  AgentWatchdog(const AgentWatchdog&) = delete;
  AgentWatchdog& operator=(const AgentWatchdog&) = delete;
  ~AgentWatchdog();

  // Covers one blocking call: from arm() to disarm() it may take at most `limit`.
  void arm(std::chrono::steady_clock::duration limit);
  void disarm();
  Fired fired() const;

 private:
  void watch();

  int fd_ = -1;
  base::CancelReceiver cancel_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  Fired fired_ = Fired::No;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korvane::ssh
