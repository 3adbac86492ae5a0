#pragma once

// The workspace's side of Projects: the handlers of its actions (creating, opening,
// closing, renaming, folding, moving and deleting saved terminals and their groups, a
// deletion asking first when a tab would close) and what the window tells its panel.

#include <cstdint>
#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_saved_terminal_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

// The saved terminals with an open tab and the one whose tab is active, for the panel.
void report_open_saved_terminals(const Workspace& w);
// The title the shell of a local tab set (or none), for the panel's row of its terminal.
void report_saved_terminal_title(const Workspace& w, std::uint64_t local_key);

}  // namespace korvane::workspace
