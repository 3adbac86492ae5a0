#pragma once

// The workspace's handlers of folder following: a Files tool's Follow switch, and the
// set-up of the shell's folder reporting that its question offers.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_follow_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
