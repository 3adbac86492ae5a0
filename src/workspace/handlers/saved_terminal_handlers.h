#pragma once

// The workspace's side of Projects: the handlers of its actions (creating, opening,
// closing, renaming, folding, moving and deleting saved terminals and their groups, a
// deletion asking first when a tab would close).

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_saved_terminal_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
