#pragma once

// The tool panels' names for the terminal they follow, under the processes tool where
// they first stood; the kit holds them.

#include "tool_panel/panel_target.h"

namespace korvane::processes {

using tool_panel::PanelTarget;
using tool_panel::tab_key;
using tool_panel::TabKey;

}  // namespace korvane::processes
