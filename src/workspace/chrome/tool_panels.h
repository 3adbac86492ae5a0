#pragma once

// The tool panels of the tool sidebar: one line of a table per tool names how its panel is
// made (after the window's first frame or when first asked for, or on first show and
// dropped when the tool is switched off), and typed lookups for the action handlers.

#include <any>
#include <map>
#include <memory>
#include <utility>

#include "settings/sidebar_tool.h"

namespace korvane::base {
class Executor;
}
namespace korvane::host {
class HostStore;
}
namespace korvane::settings {
class SettingsStore;
}
namespace korvane::tool_panel {
class ToolPanel;
}
namespace korvane::processes {
class ProcessPanel;
}
namespace korvane::monitor {
class MonitorPanel;
}
namespace korvane::netstat {
class NetstatPanel;
}
namespace korvane::services {
class ServicePanel;
}
namespace korvane::gpu {
class GpuPanel;
}
namespace korvane::docker {
class DockerPanel;
}
namespace korvane::history {
class HistoryPanel;
}
namespace korvane::tmux {
class TmuxPanel;
}
namespace korvane::kubernetes {
class KubernetesPanel;
}
namespace korvane::snippets {
class SnippetPanel;
}
namespace korvane::project {
class ProjectPanel;
}

namespace korvane::workspace {

class ToolSidebar;

// What the window's services offer the tool panels they run, by tool; each panel's row
// asks for its own type. A panel without one leaves its tool's empty state.
class PanelBackends {
 public:
  template <class Backend>
  void offer(settings::SidebarTool tool, std::shared_ptr<const Backend> backend) {
    by_tool_[tool] = std::move(backend);
  }
  // None when nothing, or something of another type, was offered for the tool.
  template <class Backend>
  std::shared_ptr<const Backend> of(settings::SidebarTool tool) const {
    const auto found = by_tool_.find(tool);
    if (found == by_tool_.end()) return nullptr;
    const auto* held = std::any_cast<std::shared_ptr<const Backend>>(&found->second);
    return held ? *held : nullptr;
  }

 private:
  std::map<settings::SidebarTool, std::any> by_tool_;
};

// What a panel may be made with.
struct ToolPanelParts {
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<settings::SettingsStore> settings;
  PanelBackends backends;
  // Where the panels' code editors parse a large text (none: where it is shown).
  std::shared_ptr<base::Executor> parse_workers;
};

// Also gives the sidebar the Projects panel's buttons for its title row.
void install_tool_panels(ToolSidebar& sidebar, const ToolPanelParts& parts);
// The tool's panel, made now if it is due after the first frame; none for a tool made on
// first show and not shown yet.
tool_panel::ToolPanel* tool_panel_of(const ToolSidebar& sidebar, settings::SidebarTool tool);
// The panel only when it has been made already: for what has nothing to do with one not made.
tool_panel::ToolPanel* made_tool_panel_of(const ToolSidebar& sidebar, settings::SidebarTool tool);
// A panel made on first show goes (the tool was switched off); it comes again when shown.
void release_tool_panel(ToolSidebar& sidebar, settings::SidebarTool tool);

processes::ProcessPanel* process_panel(const ToolSidebar& sidebar);
monitor::MonitorPanel* monitor_panel(const ToolSidebar& sidebar);
netstat::NetstatPanel* netstat_panel(const ToolSidebar& sidebar);
services::ServicePanel* service_panel(const ToolSidebar& sidebar);
gpu::GpuPanel* gpu_panel(const ToolSidebar& sidebar);
docker::DockerPanel* docker_panel(const ToolSidebar& sidebar);
history::HistoryPanel* history_panel(const ToolSidebar& sidebar);
tmux::TmuxPanel* tmux_panel(const ToolSidebar& sidebar);
kubernetes::KubernetesPanel* kubernetes_panel(const ToolSidebar& sidebar);
snippets::SnippetPanel* snippet_panel(const ToolSidebar& sidebar);
project::ProjectPanel* project_panel(const ToolSidebar& sidebar);

}  // namespace korvane::workspace
