#pragma once

// The explorer's side of the commands that stay within one pane: navigation through
// the pane's history and folders, the selection keys, and copying paths. An explorer
// calls it for a command of that pane's side; `navigate` starts a load of the path with
// its kind, as the explorer lists folders of that side.

#include <functional>
#include <string>

#include "app/actions/payloads.h"
#include "explorer/history.h"

namespace korvane::explorer::qt {

class FilePane;

using Navigate = std::function<void(FilePane& pane, std::string path, NavigationKind kind)>;

// True when the command was one of these and has been carried out (or had nothing to do).
bool run_pane_command(FilePane& pane, const app::ExplorerCommand& command, const Navigate& navigate);

}  // namespace korvane::explorer::qt
