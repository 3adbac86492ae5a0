#pragma once

// The repeated move whose load is in flight on the other side: a test checks that a switch
// or a load of the user's forgets it.

#include <optional>

#include "explorer/sync_browsing.h"

namespace korvane::explorer {

struct SyncBrowsingWatch {
  static const std::optional<SyncTarget>& target(const SyncBrowsing& sync) { return sync.target_; }
};

namespace testing {

inline const std::optional<SyncTarget>& target(const SyncBrowsing& sync) {
  return SyncBrowsingWatch::target(sync);
}

}  // namespace testing
}  // namespace korvane::explorer
