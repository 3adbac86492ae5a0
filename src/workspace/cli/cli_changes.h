#pragma once

// The host and credential changes and the terminal runs that the command-line server's
// threads queued, made on the UI thread as each wakes it.

#include "cli/changes.h"
#include "workspace/cli/cli_edits.h"

namespace korvane::workspace {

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
