#pragma once

// The workspace's handlers of the snippets tool: its dialogs, folding and moves, and
// entering or copying a command (also for the other tools that offer commands).

#include <map>
#include <string>
#include <string_view>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_snippet_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
