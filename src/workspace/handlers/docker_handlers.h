#pragma once

// The workspace's handlers of the Docker tool: read again, fold a compose project, open an
// object's details, start, stop and restart containers and delete objects (the last two
// asking first, but for a start), each ending in a notification and a new reading.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_docker_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
