#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace korvane::workspace {

// The tools of the right-hand sidebar, in their fixed order (the value 2 is files).
enum class SidebarTool : std::uint8_t {
  Snippets,
  History,
  Files,
  Assistant,
  Tmux,
  Docker,
  Kubernetes,
  Services,
  Processes,
  Connections,
  Monitor,
  Gpu,
  Projects,
};

inline constexpr int kSidebarToolCount = 13;

// The tool's display name: four product names are the same in every language, the
// others come from the catalogs.
QString tool_kind_label(SidebarTool tool);
// The tool's icon of the embedded set, as the tool switch and the settings tiles draw it.
std::string_view tool_icon(SidebarTool tool);

}  // namespace korvane::workspace
