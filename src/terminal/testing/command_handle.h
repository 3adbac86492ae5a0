#pragma once

// Whether a command handle holds a transport that still takes commands: a test waits for a
// session to connect, or sees that its end let go of the transport.

#include <mutex>

#include "terminal/transport.h"

namespace korvane::terminal {

struct CommandHandleWatch {
  static bool connected(const CommandHandle& handle) {
    std::lock_guard lock(handle.mutex_);
    return handle.sender_ && !handle.sender_->is_closed();
  }
};

namespace testing {

inline bool connected(const CommandHandle& handle) {
  return CommandHandleWatch::connected(handle);
}

}  // namespace testing
}  // namespace korvane::terminal
