#pragma once

// The workspace's handlers of the credential dialog and of copying a credential's public
// key; deleting a credential is with the host handlers.

#include <map>

#include "workspace/action_routes.h"

namespace korvane::workspace {

void add_credential_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
