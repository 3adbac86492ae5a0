#pragma once

// The assistant's actions that go straight to the panel's operations: the workspace's
// handlers route them here. Those that ask first (approval, deletion, links) or reach
// outside the panel (the clipboard, settings, the provider dialog) are the workspace's.

#include "app/actions/action.h"

namespace korvane::assistant::qt {

class AssistantPanel;

// False for an action that is not one of them.
bool route_panel_action(AssistantPanel& panel, const app::Action& action);
// The actions route_panel_action takes.
bool is_panel_action(app::ActionId id);

}  // namespace korvane::assistant::qt
