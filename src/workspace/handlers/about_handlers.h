#pragma once

// The About page's and the updater's actions: the website and its changelog, the check,
// the download, the download page, the update dialog and the restart into the new version.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_about_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
