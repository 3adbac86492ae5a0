#pragma once

// The workspace's handlers of the lock actions: hide the workspace until the password is
// entered (nothing when no password is set or the lock is busy), and open the dialogs that
// turn the lock on, change its password and turn it off (none while locked).

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_app_lock_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
