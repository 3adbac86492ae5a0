#include "workspace/chrome/tool_panels.h"

#include "docker/docker_panel.h"
#include "gpu/gpu_panel.h"
#include "history/history_panel.h"
#include "kubernetes/panel.h"
#include "monitor/monitor_panel.h"
#include "netstat/netstat_panel.h"
#include "processes/process_panel.h"
#include "services/service_panel.h"
#include "tmux/tmux_panel.h"

#include <QVBoxLayout>

#include "workspace/chrome/tool_sidebar.h"

namespace korvane::workspace {
namespace {

using namespace std::chrono_literals;

std::optional<processes::PanelTarget> panel_target(const ToolTarget& target) {
  if (target.kind != ToolTarget::Kind::Terminal || !target.view || !target.ssh) return std::nullopt;
  return processes::PanelTarget{target.view, target.tab()};
}

// A slot of the sidebar that tells its panel what to follow.
template <class Panel>
class PanelSlot : public QWidget, public ToolPanelHost {
 public:
  explicit PanelSlot(Panel* panel) : panel_(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setFocusProxy(panel);
  }
  Panel* panel() const { return panel_; }

  void follow_terminal(const ToolTarget& target, bool shown) override {
    if constexpr (requires { panel_->set_process_target(panel_target(target), shown); })
      panel_->set_process_target(panel_target(target), shown);
    if constexpr (requires { panel_->set_monitor_target(panel_target(target), shown); })
      panel_->set_monitor_target(panel_target(target), shown);
    if constexpr (requires { panel_->set_netstat_target(panel_target(target), shown); })
      panel_->set_netstat_target(panel_target(target), shown);
    if constexpr (requires { panel_->set_service_target(panel_target(target), shown); })
      panel_->set_service_target(panel_target(target), shown);
    if constexpr (requires { panel_->set_gpu_target(panel_target(target), shown); })
      panel_->set_gpu_target(panel_target(target), shown);
    if constexpr (requires { panel_->set_docker_target(panel_target(target), shown); })
      panel_->set_docker_target(panel_target(target), shown);
    if constexpr (requires { panel_->set_history_target(panel_target(target), target.history_file, shown); })
      panel_->set_history_target(panel_target(target), target.history_file, shown);
    if constexpr (requires { panel_->set_tmux_target(panel_target(target), shown); })
      panel_->set_tmux_target(panel_target(target), shown);
  }
  // After a command of the panel: the host takes a moment to show its effect.
  void reload() override {
    if constexpr (requires { panel_->start_process_refresh(1000ms); }) panel_->start_process_refresh(1000ms);
    if constexpr (requires { panel_->start_services_refresh(); }) panel_->start_services_refresh();
    if constexpr (requires { panel_->refresh_gpus(gpu::kGpuReadAfterEnd); })
      panel_->refresh_gpus(gpu::kGpuReadAfterEnd);
    if constexpr (std::is_same_v<Panel, docker::DockerPanel>) panel_->refresh();
    if constexpr (requires { panel_->refresh_tmux(); }) panel_->refresh_tmux();
  }
  void forget_terminal(const app::TabRef& tab) override { panel_->forget_terminal(tab); }

 private:
  Panel* panel_;
};

// The Kubernetes tool's place: its panel comes on first show and goes when the tool is
// switched off, and is told its terminal only then.
class KubernetesSlot : public QWidget, public ToolPanelHost {
 public:
  KubernetesSlot() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  kubernetes::KubernetesPanel* panel() const { return panel_; }

  void follow_terminal(const ToolTarget& target, bool shown) override {
    if (!panel_ && !shown) return;
    if (!panel_) {
      panel_ = new kubernetes::KubernetesPanel(this);
      layout()->addWidget(panel_);
      setFocusProxy(panel_);
    }
    panel_->bind_terminal(panel_target(target), shown);
  }
  void release() {
    if (!panel_) return;
    panel_->bind_terminal(std::nullopt, false);
    delete panel_.data();
  }

 private:
  QPointer<kubernetes::KubernetesPanel> panel_;
};

template <class Panel>
Panel* panel_in(const ToolSidebar& sidebar, SidebarTool tool) {
  auto* slot = dynamic_cast<PanelSlot<Panel>*>(sidebar.tool_panel(tool));
  return slot ? slot->panel() : nullptr;
}

}  // namespace

void install_tool_panels(ToolSidebar& sidebar) {
  sidebar.set_tool_panel(SidebarTool::Processes, new PanelSlot<processes::ProcessPanel>(new processes::ProcessPanel));
  sidebar.set_tool_panel(SidebarTool::Monitor, new PanelSlot<monitor::MonitorPanel>(new monitor::MonitorPanel));
  sidebar.set_tool_panel(SidebarTool::Connections, new PanelSlot<netstat::NetstatPanel>(new netstat::NetstatPanel));
  sidebar.set_tool_panel(SidebarTool::Services, new PanelSlot<services::ServicePanel>(new services::ServicePanel));
  sidebar.set_tool_panel(SidebarTool::Gpu, new PanelSlot<gpu::GpuPanel>(new gpu::GpuPanel));
  sidebar.set_tool_panel(SidebarTool::Docker, new PanelSlot<docker::DockerPanel>(new docker::DockerPanel));
  sidebar.set_tool_panel(SidebarTool::History, new PanelSlot<history::HistoryPanel>(new history::HistoryPanel));
  sidebar.set_tool_panel(SidebarTool::Tmux, new PanelSlot<tmux::TmuxPanel>(new tmux::TmuxPanel));
  sidebar.set_tool_panel(SidebarTool::Kubernetes, new KubernetesSlot);
}

processes::ProcessPanel* process_panel(const ToolSidebar& sidebar) {
  return panel_in<processes::ProcessPanel>(sidebar, SidebarTool::Processes);
}

monitor::MonitorPanel* monitor_panel(const ToolSidebar& sidebar) {
  return panel_in<monitor::MonitorPanel>(sidebar, SidebarTool::Monitor);
}

netstat::NetstatPanel* netstat_panel(const ToolSidebar& sidebar) {
  return panel_in<netstat::NetstatPanel>(sidebar, SidebarTool::Connections);
}

services::ServicePanel* service_panel(const ToolSidebar& sidebar) {
  return panel_in<services::ServicePanel>(sidebar, SidebarTool::Services);
}

gpu::GpuPanel* gpu_panel(const ToolSidebar& sidebar) {
  return panel_in<gpu::GpuPanel>(sidebar, SidebarTool::Gpu);
}

docker::DockerPanel* docker_panel(const ToolSidebar& sidebar) {
  return panel_in<docker::DockerPanel>(sidebar, SidebarTool::Docker);
}

history::HistoryPanel* history_panel(const ToolSidebar& sidebar) {
  return panel_in<history::HistoryPanel>(sidebar, SidebarTool::History);
}

tmux::TmuxPanel* tmux_panel(const ToolSidebar& sidebar) {
  return panel_in<tmux::TmuxPanel>(sidebar, SidebarTool::Tmux);
}

kubernetes::KubernetesPanel* kubernetes_panel(const ToolSidebar& sidebar) {
  auto* slot = dynamic_cast<KubernetesSlot*>(sidebar.tool_panel(SidebarTool::Kubernetes));
  return slot ? slot->panel() : nullptr;
}

void release_kubernetes_panel(ToolSidebar& sidebar) {
  if (auto* slot = dynamic_cast<KubernetesSlot*>(sidebar.tool_panel(SidebarTool::Kubernetes))) slot->release();
}

}  // namespace korvane::workspace
