#pragma once

// The workspace's handlers of the history and tmux tools: read again, choose the host's
// history file; start, attach, detach, rename and end tmux sessions of the terminal in
// front, typed into it or run beside it.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_history_handlers(std::map<app::ActionId, WorkspaceHandler>& out);
void add_tmux_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
