#pragma once

// The workspace's handlers of the tab commands, input broadcast, the legacy-algorithms
// answer and the sidebars, over the workspace's own operations.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_shell_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
