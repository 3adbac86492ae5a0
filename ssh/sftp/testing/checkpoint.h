#pragma once

// Sets the hook run at every transfer checkpoint of the process (see
// ssh/sftp/checkpoint.h for the stages); an empty hook takes it away.

#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

#include "ssh/sftp/checkpoint.h"

namespace korvane::ssh::sftp {

struct TransferCheckpointHook {
  static void set(std::function<void(std::string_view)> hook) {
    std::lock_guard lock(TransferCheckpoint::mutex_);
    TransferCheckpoint::hook_ = std::move(hook);
  }
};

namespace testing {

inline void set_transfer_checkpoint(std::function<void(std::string_view)> hook) {
  TransferCheckpointHook::set(std::move(hook));
}

}  // namespace testing
}  // namespace korvane::ssh::sftp
