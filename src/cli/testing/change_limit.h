#pragma once

// How long a change may wait to be taken: 10 s in the program, shorter or longer in a
// test that waits for the limit or must never reach it.

#include <chrono>
#include <mutex>

#include "cli/changes.h"
#include "cli/cli_server.h"
#include "cli/request.h"

namespace korvane::cli {

struct CliChangeLimit {
  static void set(CliServer& server, std::chrono::milliseconds limit) {
    CliChangeQueue& changes = server.state_->changes;
    std::lock_guard lock(changes.mutex_);
    changes.limit_ = limit;
  }
};

namespace testing {

inline void set_change_limit(CliServer& server, std::chrono::milliseconds limit) {
  CliChangeLimit::set(server, limit);
}

}  // namespace testing
}  // namespace korvane::cli
