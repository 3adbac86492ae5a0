#include "tool_panel/sidebar_tool.h"

#include "i18n/i18n.h"

namespace korvane::tool_panel {

using settings::SidebarTool;

QString tool_kind_label(SidebarTool tool) {
  using korvane::i18n::localize;
  switch (tool) {
    case SidebarTool::Snippets: return localize("tools.kind.snippets");
    case SidebarTool::History: return localize("tools.kind.history");
    case SidebarTool::Files: return localize("tools.kind.files");
    case SidebarTool::Assistant: return localize("tools.kind.assistant");
    case SidebarTool::Tmux: return QStringLiteral("tmux");
    case SidebarTool::Docker: return QStringLiteral("Docker");
    case SidebarTool::Kubernetes: return QStringLiteral("Kubernetes");
    case SidebarTool::Services: return localize("tools.kind.services");
    case SidebarTool::Processes: return localize("tools.kind.processes");
    case SidebarTool::Connections: return localize("tools.kind.connections");
    case SidebarTool::Monitor: return localize("tools.kind.monitor");
    case SidebarTool::Gpu: return QStringLiteral("GPU/NPU");
    case SidebarTool::Projects: return localize("tools.kind.projects");
  }
  return {};
}

std::string_view tool_icon(SidebarTool tool) {
  switch (tool) {
    case SidebarTool::Snippets: return "icons/code-xml.svg";
    case SidebarTool::History: return "icons/rotate-ccw-clock.svg";
    case SidebarTool::Files: return "icons/folder.svg";
    case SidebarTool::Assistant: return "icons/bot-message-square.svg";
    case SidebarTool::Tmux: return "icons/layers.svg";
    case SidebarTool::Docker: return "icons/brand/docker.svg";
    case SidebarTool::Kubernetes: return "icons/ship-wheel.svg";
    case SidebarTool::Services: return "icons/server-cog.svg";
    case SidebarTool::Processes: return "icons/list-filter.svg";
    case SidebarTool::Connections: return "icons/network.svg";
    case SidebarTool::Monitor: return "icons/activity.svg";
    case SidebarTool::Gpu: return "icons/gpu.svg";
    case SidebarTool::Projects: return "icons/folder-code.svg";
  }
  return {};
}

}  // namespace korvane::tool_panel
