#pragma once

// The actions of the External CLI page: installing and removing the korvane command and
// the agents' skill files, and copying the skill's text.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_cli_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
