#pragma once

// The workspace's handlers of hosts, groups, their export, and of deleting snippets: each
// looks its record up, asks first where something goes with it, and changes the store in
// one update.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_host_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
