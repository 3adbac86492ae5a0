#pragma once

// The workspace's handler of the lock action: hide the workspace until the password is
// entered (nothing when no password is set or the lock is busy).

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_app_lock_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
