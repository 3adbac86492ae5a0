#pragma once

// The workspace's handlers of terminal tabs: opening, duplicating, reconnecting and
// closing them, and the terminal commands that act on the tab in front.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_terminal_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
