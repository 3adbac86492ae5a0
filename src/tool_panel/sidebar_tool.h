#pragma once

// The sidebar tools' faces: the names and icons the switch, the sidebar's title and the
// settings tiles show.

#include <QString>
#include <cstdint>
#include <string_view>

#include "settings/sidebar_tool.h"

namespace korvane::tool_panel {

// The tool's display name: four product names are the same in every language, the
// others come from the catalogs.
QString tool_kind_label(settings::SidebarTool tool);
// The tool's icon of the embedded set, as the tool switch and the settings tiles draw it.
std::string_view tool_icon(settings::SidebarTool tool);

}  // namespace korvane::tool_panel
