#pragma once

// The sync actions: the ways of turning sync on (a folder, WebDAV, S3, a setup code), the
// setup code, a new sign-in, Sync now, the password, turning off and removing a device.
// They act only while the workspace has a sync service.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

class Workspace;

// The folder step: whether the folder holds sync, then the password dialog that sets it
// up or joins it; a failure is a notice titled "Can’t sync through this folder".
void set_up_sync_in(Workspace& workspace, const std::string& folder);

void add_sync_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
