#pragma once

// The compose pane's commands: showing and hiding it, sending its text (then keeping it
// in the history) and sending a snippet.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_compose_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
