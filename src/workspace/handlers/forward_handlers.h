#pragma once

// The workspace's handlers of the port forwards: start one, or stop it after its
// waiting questions are withdrawn.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_forward_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
