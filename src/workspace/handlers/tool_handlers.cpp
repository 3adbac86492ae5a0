#include "workspace/handlers/tool_handlers.h"

#include "monitor/monitor_panel.h"
#include "processes/process_details.h"
#include "processes/process_panel.h"
#include "terminal/qt/terminal_view.h"
#include "workspace/handlers/tools.h"
#include "workspace/shell/workspace.h"

#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

// The terminal in front when it is a host's terminal; the process actions act on no other.
terminal::TerminalView* front_host_terminal(const Workspace& w) {
  const auto front = w.active_tab();
  if (!front || front->kind != app::TabKind::RemoteTerminal) return nullptr;
  return w.terminal_view_of_tab(*front);
}

processes::ProcessPanel* processes_of(const Workspace& w) {
  return process_panel(*w.chrome().tool_sidebar());
}

void ask_to_end(Workspace& w, const app::EndProcessPayload& p) {
  auto* view = front_host_terminal(w);
  auto* panel = processes_of(w);
  // The GPU tool's own list answers here once it exists.
  if (!view || !panel || w.chrome().tool_sidebar()->tool() == SidebarTool::Gpu) return;
  const auto entry = panel->process_entry_of(p.pid);
  if (!entry) return;
  // The arguments are views: their texts live here.
  const std::string pid = std::to_string(entry->pid);
  const std::string user = entry->user.value_or("\u2014");
  const i18n::Args args{{"name", entry->name}, {"pid", pid}, {"user", user}};
  const std::string_view base = p.force ? "tools.process.kill" : "tools.process.end";
  ProcessEndRequest request{QString::fromStdString(entry->name), view, &w, entry->pid, p.force, entry->start_ticks};
  QPointer<QWidget> window(w.window());
  shared::open_confirm_dialog(
      i18n::localize(std::string(base) + ".title", args), i18n::localize(std::string(base) + ".description", args),
      i18n::localize(std::string(base) + ".confirm"),
      [request, window] {
        if (window) end_remote_process(request, window);
      },
      w.window());
}

}  // namespace

void add_tool_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::RefreshProcesses] = [](Workspace& w, const app::Action&) {
    if (auto* panel = processes_of(w)) panel->start_process_refresh();
  };
  out[ActionId::SortProcesses] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::ProcessSortChoice>(&a.payload);
    auto* panel = processes_of(w);
    if (!choice || !panel) return;
    panel->sort_processes(choice->key == app::ProcessSortKey::Cpu ? processes::SortKey::Cpu
                                                                  : processes::SortKey::Memory);
  };
  out[ActionId::ShowProcess] = [](Workspace& w, const app::Action& a) {
    const auto* pid = std::get_if<app::ProcessId>(&a.payload);
    auto* view = front_host_terminal(w);
    auto* panel = processes_of(w);
    if (!pid || !view || !panel) return;
    if (auto details = panel->process_details_of(pid->pid))
      processes::open_process_details(std::move(*details), view, &w, w.window());
  };
  out[ActionId::EndProcess] = [](Workspace& w, const app::Action& a) {
    if (const auto* p = std::get_if<app::EndProcessPayload>(&a.payload)) ask_to_end(w, *p);
  };
  out[ActionId::ToggleMonitorDetail] = [](Workspace& w, const app::Action& a) {
    const auto* part = std::get_if<app::MonitorPartChoice>(&a.payload);
    auto* panel = monitor_panel(*w.chrome().tool_sidebar());
    if (part && panel) panel->toggle_monitor_detail(part->part);
  };
}

}  // namespace korvane::workspace
