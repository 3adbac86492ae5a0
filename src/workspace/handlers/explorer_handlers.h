#pragma once

// The workspace's handlers of the explorer commands: they pass through the workspace's
// explorer-event handling on their way to the explorer.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_explorer_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
