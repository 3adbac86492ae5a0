#pragma once

// The workspace's handlers of the theme, the zoom levels and the window, which go
// through the settings' one change path.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_view_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
