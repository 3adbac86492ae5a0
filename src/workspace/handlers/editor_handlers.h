#pragma once

// The editor tabs' actions: a command for one tab, ctrl-s for the tab whose text holds
// the focus, and closing a tab (asking first when it holds changes).

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_editor_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
