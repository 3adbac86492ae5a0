#pragma once

// The workspace's handlers of the saved terminals of Projects: opening one (or bringing
// its tab forward) and closing its tab.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_saved_terminal_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
