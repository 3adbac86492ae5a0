#pragma once

// The About page's website button; the updater's actions wait for the updater.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

void add_about_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
