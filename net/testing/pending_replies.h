#pragma once

// Whether any question still waits for its answer: a test sees that every question that
// ended took its entry out of the table.

#include <mutex>

#include "net/prompt.h"

namespace korvane::net {

struct PendingRepliesCount {
  static bool empty(const PendingReplies& replies) {
    std::lock_guard lock(replies.mutex_);
    return replies.slots_.empty();
  }
};

namespace testing {

inline bool no_pending_replies(const PendingReplies& replies) {
  return PendingRepliesCount::empty(replies);
}

}  // namespace testing
}  // namespace korvane::net
