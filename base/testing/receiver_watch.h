#pragma once

// The weight a channel's receiver has queued now (bytes for a channel weighed by size): a test
// checks that a reader ahead of its consumer stops at the channel's bound.

#include <cstddef>
#include <mutex>

#include "base/channel.h"

namespace korvane::base {

struct ReceiverWatch {
  template <typename T>
  static std::size_t queued_weight(const Receiver<T>& receiver) {
    if (!receiver.state_) return 0;
    std::lock_guard lock(receiver.state_->mutex);
    return receiver.state_->weight;
  }
};

namespace testing {

template <typename T>
std::size_t queued_weight(const Receiver<T>& receiver) {
  return ReceiverWatch::queued_weight(receiver);
}

}  // namespace testing
}  // namespace korvane::base
