#pragma once

// The actions of the External CLI page: installing and removing the korvane command and
// the agents' skill files, and copying the skill's text.

#include <map>
#include <string>

#include "cli/changes.h"
#include "workspace/cli/cli_edits.h"

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_cli_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

class Workspace;

// Makes and answers every change the command-line server queued, in order; runs on the UI
// thread when a queued change wakes it.
void take_cli_changes(Workspace& w);
// Begins every terminal run the server queued, in order, as a queued run wakes it.
void take_cli_terminal_runs(Workspace& w);

// Makes one change through the hosts store; its reply goes to `reply`, at once or once the
// keychain has done its part.
void apply_cli_change(Workspace& w, const cli::CliChange& change, CliReply reply);

}  // namespace korvane::workspace
