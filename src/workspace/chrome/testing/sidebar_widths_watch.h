#pragma once

// Whether a sidebar width keeper has a save waiting: a test checks that a drag saves once, later.

#include "workspace/chrome/sidebar_widths.h"

namespace korvane::workspace {

struct SidebarWidthKeeperWatch {
  static bool save_pending(const SidebarWidthKeeper& keeper) { return keeper.timer_.isActive(); }
};

namespace testing {

inline bool save_pending(const SidebarWidthKeeper& keeper) {
  return SidebarWidthKeeperWatch::save_pending(keeper);
}

}  // namespace testing
}  // namespace korvane::workspace
