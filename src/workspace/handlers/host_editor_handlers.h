#pragma once

// The workspace's handlers that open the host editor: new host (also in a group), edit
// host, and quick connect, which hands its one-off host to a terminal tab.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_host_editor_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
