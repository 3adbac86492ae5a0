#pragma once

// The workspace's handlers of the snippets tool: its dialogs, folding and moves, and
// entering or copying a command (also for the other tools that offer commands).

#include <map>
#include <string>
#include <string_view>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

// A command as it is typed: C0 controls but TAB, LF and CR, DEL and C1 controls are
// dropped. A stored command (or one that came by sync or import) holding Ctrl-C or
// Ctrl-O would otherwise act on the shell instead of being typed.
std::string typed_command_text(std::string_view command);

void add_snippet_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
