#pragma once

// The workspace's handlers of the tool sidebar and its processes and monitor tools: show
// or hide the sidebar or one tool, refresh and sort the list, open a process's details,
// end or kill a process after asking, fold the monitor's parts.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_tool_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
