#include "workspace/handlers/tool_handlers.h"

#include "gpu/gpu_panel.h"
#include "kubernetes/panel.h"
#include "monitor/monitor_panel.h"
#include "netstat/netstat_panel.h"
#include "processes/process_details.h"
#include "processes/process_panel.h"
#include "services/service_details.h"
#include "services/service_panel.h"
#include "settings/changes.h"
#include "terminal/qt/terminal_view.h"
#include "workspace/handlers/tools.h"
#include "workspace/shell/workspace.h"

#include <QApplication>
#include <QClipboard>

#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "shared/dialog.h"
#include "shared/plain_text.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {

using app::ActionId;

// A tool opened from the keyboard takes the focus, so the keys go on there.
void focus_open_tool(Workspace& w) {
  const auto tool = w.chrome().current_tool();
  const ToolSidebar& sidebar = *w.chrome().tool_sidebar();
  QWidget* panel = !tool ? nullptr : *tool == SidebarTool::Files ? sidebar.files_panel() : sidebar.tool_panel(*tool);
  if (panel) panel->setFocus();
}

bool has_panel(const Workspace& w, SidebarTool tool) {
  return w.chrome().tool_sidebar()->offers(tool);
}

processes::ProcessPanel* processes_of(const Workspace& w) {
  return process_panel(*w.chrome().tool_sidebar());
}

void confirm_end(Workspace& w, const ProcessEndRequest& request, const std::string& user) {
  // The arguments are views: their texts live here.
  const std::string name = request.name.toStdString();
  const std::string pid = std::to_string(request.pid);
  const i18n::Args args{{"name", name}, {"pid", pid}, {"user", user}};
  const bool force = request.kill;
  QPointer<QWidget> window(w.window());
  shared::open_confirm_dialog(
      i18n::localize(force ? "tools.process.kill.title" : "tools.process.end.title", args),
      i18n::localize(force ? "tools.process.kill.description" : "tools.process.end.description", args),
      i18n::localize(force ? "tools.process.kill.confirm" : "tools.process.end.confirm"),
      [request, window] {
        if (window) end_remote_process(request, window);
      },
      w.window());
}

// The GPU tool's list reads no start time, so its command is the plain one.
void ask_to_end_gpu_process(Workspace& w, const app::EndProcessPayload& p) {
  auto* view = followed_host_terminal(w);
  auto* panel = gpu_panel(*w.chrome().tool_sidebar());
  if (!view || !panel) return;
  const auto process = panel->process_for_pid(p.pid);
  if (!process) return;
  confirm_end(w, ProcessEndRequest{shared::remote_text(process->name), view, &w, p.pid, p.force, std::nullopt},
              process->user ? shared::remote_text(*process->user).toStdString() : "\u2014");
}

void ask_to_end(Workspace& w, const app::EndProcessPayload& p) {
  if (w.chrome().tool_sidebar()->tool() == SidebarTool::Gpu) return ask_to_end_gpu_process(w, p);
  auto* view = followed_host_terminal(w);
  auto* panel = processes_of(w);
  if (!view || !panel) return;
  const auto entry = panel->process_entry_of(p.pid);
  if (!entry) return;
  // The arguments are views: their texts live here.
  const std::string name = shared::remote_text(entry->name).toStdString();
  const std::string pid = std::to_string(entry->pid);
  const std::string user = entry->user ? shared::remote_text(*entry->user).toStdString() : "\u2014";
  const i18n::Args args{{"name", name}, {"pid", pid}, {"user", user}};
  ProcessEndRequest request{QString::fromStdString(name), view, &w, entry->pid, p.force, entry->start_ticks};
  QPointer<QWidget> window(w.window());
  shared::open_confirm_dialog(
      i18n::localize(p.force ? "tools.process.kill.title" : "tools.process.end.title", args),
      i18n::localize(p.force ? "tools.process.kill.description" : "tools.process.end.description", args),
      i18n::localize(p.force ? "tools.process.kill.confirm" : "tools.process.end.confirm"),
      [request, window] {
        if (window) end_remote_process(request, window);
      },
      w.window());
}

services::ServicePanel* services_of(const Workspace& w) {
  return service_panel(*w.chrome().tool_sidebar());
}

void run_service_command(Workspace& w, const std::string& name, services::ServiceCommand command) {
  static constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
      {"tools.service.start.done", "tools.service.start.failed"},
      {"tools.service.stop.done", "tools.service.stop.failed"},
      {"tools.service.restart.done", "tools.service.restart.failed"},
      {"tools.service.enable.done", "tools.service.enable.failed"},
      {"tools.service.disable.done", "tools.service.disable.failed"}};
  const auto [done, failed] = kTexts[static_cast<std::size_t>(command)];
  ToolCommand tool;
  tool.command = services::service_command_line(name, command);
  const std::string shown = shared::remote_text(name).toStdString();
  tool.success_message = i18n::localize(done, {{"name", shown}});
  tool.check_output = [](const std::string& output) -> ToolOutcome {
    if (const auto error = services::service_command_error(output))
      return std::unexpected(QString::fromStdString(*error));
    return {};
  };
  tool.describe_failure = [failed, shown](const QString& error) {
    return i18n::localize(failed, {{"name", shown}, {"error", error.toStdString()}});
  };
  tool.after = [](ToolSidebar& sidebar) { sidebar.reload_tool(SidebarTool::Services); };
  run_tool_command(followed_host_terminal(w), std::move(tool), &w, w.window());
}

// Stop and Restart ask first; the others run at once.
void control_service(Workspace& w, const app::ServiceControl& control) {
  const auto command = static_cast<services::ServiceCommand>(static_cast<std::uint8_t>(control.operation));
  if (command != services::ServiceCommand::Stop && command != services::ServiceCommand::Restart) {
    run_service_command(w, control.name, command);
    return;
  }
  const bool stop = command == services::ServiceCommand::Stop;
  // Stopping the SSH service shuts the door behind this very connection.
  const bool ssh = control.name == "ssh.service" || control.name == "sshd.service";  // not a translation key
  const std::string shown = shared::remote_text(control.name).toStdString();
  const i18n::Args args{{"name", shown}};
  QPointer<Workspace> workspace(&w);
  shared::open_confirm_dialog(
      i18n::localize(stop ? "tools.service.stop.title" : "tools.service.restart.title", args),
      i18n::localize(!stop ? "tools.service.restart.description"
                     : ssh ? "tools.service.stop.description_ssh"
                           : "tools.service.stop.description"),
      QString::fromStdString(services::service_command_label(command)),
      [workspace, name = control.name, command] {
        if (workspace) run_service_command(*workspace, name, command);
      },
      w.window());
}

void notify_kubernetes(Workspace& w, shared::NotificationKind kind, const char* key) {
  shared::push_notification(w.window(),
                            {kind, QString(), i18n::localize(key), std::nullopt, std::chrono::milliseconds(5000)});
}

// Only while the tool is on; a copy goes to the clipboard, the rest to the panel.
void route_kubernetes_action(Workspace& w, const app::Action& a) {
  const auto* command = std::get_if<app::KubernetesCommand>(&a.payload);
  const auto settings = settings::settings_snapshot(*w.settings());
  if (!command || !settings::sidebar_tool_shown(settings->sidebar_tools, SidebarTool::Kubernetes)) return;
  if (command->kind == app::KubernetesCommandKind::CopyText) {
    if (command->texts.empty()) return;
    QApplication::clipboard()->setText(QString::fromStdString(command->texts.front()));
    notify_kubernetes(w, shared::NotificationKind::Success, "k8s.copied");
    return;
  }
  auto* panel = kubernetes_panel(*w.chrome().tool_sidebar());
  if (!panel) return;
  if (command->kind == app::KubernetesCommandKind::ConfirmOperation && !panel->details()) {
    notify_kubernetes(w, shared::NotificationKind::Error, "k8s.confirmation_expired");
    return;
  }
  panel->handle_kubernetes_action(*command);
}

}  // namespace

void add_tool_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::KubernetesAction] = route_kubernetes_action;
  // A tool whose panel is not built yet still says so (the refusal stands before this).
  out[ActionId::ToggleTool] = [refused = out[ActionId::ToggleTool]](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::ToolChoice>(&a.payload);
    if (choice && has_panel(w, choice->tool)) {
      w.chrome().toggle_tool(choice->tool);
      focus_open_tool(w);
    } else if (refused) {
      refused(w, a);
    }
  };
  // Opens on the last tool when it has a panel, else on the processes.
  out[ActionId::ToggleToolSidebar] = [refused = out[ActionId::ToggleToolSidebar]](Workspace& w, const app::Action& a) {
    ToolSidebar& sidebar = *w.chrome().tool_sidebar();
    if (w.chrome().current_tool() || has_panel(w, sidebar.tool())) {
      w.chrome().toggle_tool_sidebar();
      focus_open_tool(w);
      return;
    }
    w.chrome().toggle_tool(SidebarTool::Processes);
    if (!w.chrome().current_tool() && refused) refused(w, a);
    focus_open_tool(w);
  };
  out[ActionId::RefreshProcesses] = [](Workspace& w, const app::Action&) {
    if (auto* panel = processes_of(w)) panel->start_process_refresh();
  };
  out[ActionId::RefreshConnections] = [](Workspace& w, const app::Action&) {
    if (auto* panel = netstat_panel(*w.chrome().tool_sidebar())) panel->refresh_netstat_panel();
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
    auto* view = followed_host_terminal(w);
    auto* panel = processes_of(w);
    if (!pid || !view || !panel) return;
    if (auto details = panel->process_details_of(pid->pid))
      processes::open_process_details(std::move(*details), tool_panel::terminal_port(*view), &w, w.window());
  };
  out[ActionId::EndProcess] = [](Workspace& w, const app::Action& a) {
    if (const auto* p = std::get_if<app::EndProcessPayload>(&a.payload)) ask_to_end(w, *p);
  };
  out[ActionId::RefreshServices] = [](Workspace& w, const app::Action&) {
    if (auto* panel = services_of(w)) panel->start_services_refresh();
  };
  out[ActionId::ShowService] = [](Workspace& w, const app::Action& a) {
    const auto* name = std::get_if<app::Text>(&a.payload);
    auto* view = followed_host_terminal(w);
    auto* panel = services_of(w);
    if (!name || !view || !panel) return;
    if (auto unit = panel->find_service_unit(name->text))
      services::open_service_details(std::move(*unit), tool_panel::terminal_port(*view), &w, w.window());
  };
  out[ActionId::ControlService] = [](Workspace& w, const app::Action& a) {
    if (const auto* control = std::get_if<app::ServiceControl>(&a.payload)) control_service(w, *control);
  };
  out[ActionId::RefreshGpu] = [](Workspace& w, const app::Action&) {
    if (auto* panel = gpu_panel(*w.chrome().tool_sidebar())) panel->refresh_now();
  };
  out[ActionId::ToggleGpuDevice] = [](Workspace& w, const app::Action& a) {
    const auto* id = std::get_if<app::Text>(&a.payload);
    auto* panel = gpu_panel(*w.chrome().tool_sidebar());
    if (id && panel) panel->toggle_device(id->text);
  };
  out[ActionId::ToggleAllGpuDevices] = [](Workspace& w, const app::Action&) {
    if (auto* panel = gpu_panel(*w.chrome().tool_sidebar())) panel->toggle_all_devices();
  };
  out[ActionId::ToggleMonitorDetail] = [](Workspace& w, const app::Action& a) {
    const auto* part = std::get_if<app::MonitorPartChoice>(&a.payload);
    auto* panel = monitor_panel(*w.chrome().tool_sidebar());
    if (part && panel) panel->toggle_monitor_detail(part->part);
  };
}

}  // namespace korvane::workspace
