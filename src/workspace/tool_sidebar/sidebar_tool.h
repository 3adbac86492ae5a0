#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

#include "settings/sidebar_tool.h"

namespace korvane::workspace {

using settings::kSidebarToolCount;
using settings::SidebarTool;

// The tool's display name: four product names are the same in every language, the
// others come from the catalogs.
QString tool_kind_label(SidebarTool tool);
// The tool's icon of the embedded set, as the tool switch and the settings tiles draw it.
std::string_view tool_icon(SidebarTool tool);

}  // namespace korvane::workspace
