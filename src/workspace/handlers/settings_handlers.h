#pragma once

// Opening and closing the settings tab: one per workspace, in the centre dock.

#include <map>

#include "workspace/handlers/action_routes.h"

namespace korvane::settings_panel {
class SettingsPanel;
}

namespace korvane::workspace {

class Workspace;

// Brings the open settings tab forward, or opens one; the focus goes to its search field.
settings_panel::SettingsPanel* open_settings_tab(Workspace& w);

void add_settings_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
