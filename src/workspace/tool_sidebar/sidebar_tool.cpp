#include "workspace/tool_sidebar/sidebar_tool.h"

#include "i18n/i18n.h"

namespace korvane::workspace {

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

}  // namespace korvane::workspace
