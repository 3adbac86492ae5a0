#pragma once

// The workspace's handlers of the port forwards: the dialog for a new or an edited one,
// start one, stop it after its waiting questions are withdrawn, and the sidebar's page.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_forward_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
