#pragma once

// What a workspace restored and the links it waits to open: a test checks a start's outcome.

#include <cstdint>
#include <optional>
#include <vector>

#include "workspace/shell/workspace.h"

namespace korvane::workspace {

struct WorkspaceWatch {
  static const std::vector<startup::OpenLink>& pending_launches(const Workspace& workspace) {
    return workspace.pending_launches_;
  }
  // The local tab of the saved terminal that was in front in the last run.
  static std::optional<std::uint64_t> restored_active_local(const Workspace& workspace) {
    return workspace.restored_active_local_;
  }
};

namespace testing {

inline const std::vector<startup::OpenLink>& pending_launches(const Workspace& workspace) {
  return WorkspaceWatch::pending_launches(workspace);
}

inline std::optional<std::uint64_t> restored_active_local(const Workspace& workspace) {
  return WorkspaceWatch::restored_active_local(workspace);
}

}  // namespace testing
}  // namespace korvane::workspace
