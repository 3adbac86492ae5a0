#pragma once

// The tool panels that stand in the tool sidebar's slots, built with it, and the lookups
// the action handlers reach them by.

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

namespace korvane::workspace {

class ToolSidebar;

void install_tool_panels(ToolSidebar& sidebar);
processes::ProcessPanel* process_panel(const ToolSidebar& sidebar);
monitor::MonitorPanel* monitor_panel(const ToolSidebar& sidebar);
netstat::NetstatPanel* netstat_panel(const ToolSidebar& sidebar);
services::ServicePanel* service_panel(const ToolSidebar& sidebar);
gpu::GpuPanel* gpu_panel(const ToolSidebar& sidebar);
docker::DockerPanel* docker_panel(const ToolSidebar& sidebar);
history::HistoryPanel* history_panel(const ToolSidebar& sidebar);
tmux::TmuxPanel* tmux_panel(const ToolSidebar& sidebar);
// Made the first time the tool is shown; none before, and none once it is switched off.
kubernetes::KubernetesPanel* kubernetes_panel(const ToolSidebar& sidebar);
void release_kubernetes_panel(ToolSidebar& sidebar);

}  // namespace korvane::workspace
