/*
 * Handlers for Docker actions check the payload first and do nothing when it holds another type.
 * Commands to control or remove objects take the followed host terminal, ask where a question is
 * due, and run a ToolCommand carrying its texts, its check of the output and its closing refresh.
 * A stop or restart also marks its containers as pending in the panel and brings a watcher that
 * polls the host when the command outlasts its request. Views and workspaces are held in QPointers
 * across dialogs and callbacks, since either may be destroyed in between.
 */
#include "workspace/handlers/docker_handlers.h"

#include "docker/details_view.h"
#include "docker/docker_panel.h"
#include "terminal/qt/terminal_view.h"
#include "workspace/handlers/tools.h"
#include "workspace/shell/workspace.h"

#include <QTimer>
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/plain_text.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"

namespace korvane::workspace {
namespace {

using app::ActionId;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A stop or restart that outlasted its request: how often the host is asked whether it
// has ended, and for how long after it was sent.
constexpr auto kSettlePoll = 1s;
// Counted from the moment of sending, so time spent in the first request and in slow answers uses
// it up too.
constexpr auto kSettleLimit = 60s;
// The event log is read back a little before the command was sent, for the queue the
// request may have waited in.
constexpr auto kSettleMargin = 5s;

docker::DockerPanel* docker_of(const Workspace& w) {
  return docker_panel(*w.chrome().tool_sidebar());
}

// Converts by number, not by name: both enums must list their kinds in the same order, or an
// action would reach another kind of object.
docker::DockerObjectKind kind_of(app::DockerObjectKind kind) {
  return static_cast<docker::DockerObjectKind>(static_cast<std::uint8_t>(kind));
}

// The same cast by number as kind_of, so the two enums must stay in step here as well.
docker::ContainerCommand command_of(app::ContainerOperation operation) {
  return static_cast<docker::ContainerCommand>(static_cast<std::uint8_t>(operation));
}

// Turns output that describes a Docker error into a failure carrying that text; anything else
// counts as success.
ToolOutcome judge(const std::string& output) {
  if (const auto error = docker::describe_docker_error(output)) return std::unexpected(QString::fromStdString(*error));
  return {};
}

void refresh_docker_panel(ToolSidebar& sidebar) {
  if (auto* panel = docker_panel(sidebar)) panel->refresh();
}

// "tools.container.stop", "tools.project.restart" ...
std::string control_key(const app::ContainerControl& c) {
  // The title, description, done and failed texts all hang on this key, so a new verb needs those
  // entries for both containers and projects.
  return std::string(c.kind == 1 ? "tools.project." : "tools.container.") +
         std::string(docker::container_command_verb(command_of(c.operation)));
}

// "tools.remove.image" ...
std::string removal_key(const app::DockerRemoval& r) {
  return "tools.remove." + std::string(docker::docker_kind_name(kind_of(r.kind)));
}

// A docker command on the followed terminal, which says "<key>.done" or "<key>.failed" about
// `name` and then refreshes the panel.
ToolCommand docker_command(std::optional<std::string> command, const std::string& key, const std::string& object) {
  // The name comes from the host, so it goes through remote_text before it is put into a message.
  const std::string name = shared::remote_text(object).toStdString();
  ToolCommand tool;
  tool.command = std::move(command);
  tool.success_message = i18n::localize(key + ".done", {{"name", name}});
  tool.check_output = judge;
  // Captures copies, because the failure is described after this function has returned.
  tool.describe_failure = [key, name](const QString& error) {
    return i18n::localize(key + ".failed", {{"name", name}, {"error", error.toStdString()}});
  };
  tool.after = refresh_docker_panel;
  return tool;
}

// Asks the host until every container shows the command ended, or the wait is over.
void watch_settling(QPointer<terminal::TerminalView> view, QPointer<QWidget> context, std::vector<std::string> ids,
                    docker::ContainerCommand command, Clock::time_point sent, std::function<void(bool)> settled) {
  // Each round measures from the same `sent`, so rescheduling never extends the wait. A vanished
  // context ends it as not settled.
  const auto waited = Clock::now() - sent;
  if (waited >= kSettleLimit || !context) return settled(false);
  // The window of events grows with the wait: 12.3 s after sending it is 13 + 5 = 18 s, so an
  // event from just after the command is still covered in later rounds.
  const auto probe =
      docker::settled_command(ids, command, std::chrono::ceil<std::chrono::seconds>(waited) + kSettleMargin);
  // A failed query is treated like an unfinished command and tried again. The next round is timed
  // from this answer, so queries of one watch don't overlap. If the context is destroyed
  // meanwhile, the timer doesn't fire and `settled` is not called.
  auto next = [=](const std::expected<std::string, QString>& output) {
    if (output && docker::all_settled(*output, ids, command)) return settled(true);
    QTimer::singleShot(kSettlePoll, context, [=] { watch_settling(view, context, ids, command, sent, settled); });
  };
  // With no probe command, or a query that could not be started, no answer will come, so the watch
  // ends here.
  if (!probe || !run_tool_query(view, *probe, context, next)) settled(false);
}

// Runs the command at once; control_containers has done the asking. The workspace is checked again
// because it may have closed while the question was open.
void run_control(QPointer<terminal::TerminalView> view, QPointer<Workspace> w, const app::ContainerControl& c) {
  if (!w) return;
  const auto command = command_of(c.operation);
  auto tool = docker_command(docker::control_command(c.containers, command), control_key(c), c.name);
  if (command != docker::ContainerCommand::Start) {
    // Docker's own grace before it kills is as long as the request's limit: a container
    // that ignores TERM stops just after the reply has given up.
    const auto sent = Clock::now();
    // The watch hangs on the window rather than on the workspace pointer, and ends with it.
    QPointer<QWidget> context(w->window());
    tool.outlast = [view, context, ids = c.containers, command, sent](std::function<void(bool)> settled) {
      watch_settling(view, context, ids, command, sent, std::move(settled));
    };
    // Replaces the plain refresh from docker_command: the pending marks must be taken off as well,
    // or the rows would stay marked after the command ended.
    tool.after = [ids = c.containers](ToolSidebar& sidebar) {
      if (auto* panel = docker_panel(sidebar)) {
        panel->end_pending(ids);
        panel->refresh();
      }
    };
  }
  // Marked only when the command was really started, since the tool's `after` step is what clears
  // the marks. A start is never marked.
  if (run_tool_command(view, std::move(tool), w, w->window()) && command != docker::ContainerCommand::Start)
    if (auto* panel = docker_of(*w)) panel->begin_pending(c.containers, command);
}

void control_containers(Workspace& w, const app::ContainerControl& c) {
  // The terminal is fixed before the question is asked, so confirming acts on the host the user
  // was looking at, even if another terminal is followed by then.
  QPointer<terminal::TerminalView> view = followed_host_terminal(w);
  if (!view) return;
  QPointer<Workspace> workspace(&w);
  const auto command = command_of(c.operation);
  if (command == docker::ContainerCommand::Start) return run_control(view, workspace, c);
  const std::string key = control_key(c);
  const std::string name = shared::remote_text(c.name).toStdString();
  const i18n::Args args{{"name", name}};
  shared::open_confirm_dialog(
      i18n::localize(key + ".title", args), i18n::localize(key + ".description"),
      QString::fromStdString(docker::container_command_label(command)),
      [view, workspace, c] { run_control(view, workspace, c); }, w.window());
}

// Reached from the confirmed question, so the workspace may be gone; it keeps the plain refresh of
// docker_command.
void run_removal(QPointer<terminal::TerminalView> view, QPointer<Workspace> w, const app::DockerRemoval& r) {
  if (!w) return;
  auto tool = docker_command(docker::remove_command(kind_of(r.kind), r.id), removal_key(r), r.name);
  run_tool_command(view, std::move(tool), w, w->window());
}

// Every deletion asks first; whether the object may go at all the row decided.
void remove_object(Workspace& w, const app::DockerRemoval& r) {
  QPointer<terminal::TerminalView> view = followed_host_terminal(w);
  if (!view) return;
  QPointer<Workspace> workspace(&w);
  const std::string key = removal_key(r);
  shared::open_confirm_dialog(
      i18n::localize(key + ".title", {{"name", shared::remote_text(r.name).toStdString()}}),
      i18n::localize(key + ".description"), i18n::localize("common.delete"),
      [view, workspace, r] { run_removal(view, workspace, r); }, w.window());
}

// Containers have their own lookup and details view; images and the other kinds share the generic
// row. An object the panel no longer lists opens nothing.
void show_object(Workspace& w, const app::DockerObject& o) {
  auto* view = followed_host_terminal(w);
  auto* panel = docker_of(w);
  if (!view || !panel) return;
  const auto kind = kind_of(o.kind);
  if (kind == docker::DockerObjectKind::Container) {
    if (auto container = panel->find_container(o.object))
      docker::open_container_details(std::move(*container), tool_panel::terminal_port(*view), &w, w.window());
    return;
  }
  if (auto row = panel->find_object_row(kind, o.object))
    docker::open_object_details(std::move(*row), tool_panel::terminal_port(*view), &w, w.window());
}

}  // namespace

// Assigns by key, so an entry already in the map for one of these actions is replaced.
void add_docker_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::RefreshDocker] = [](Workspace& w, const app::Action&) {
    if (auto* panel = docker_of(w)) panel->refresh();
  };
  out[ActionId::ToggleDockerProject] = [](Workspace& w, const app::Action& a) {
    const auto* name = std::get_if<app::Text>(&a.payload);
    auto* panel = docker_of(w);
    if (name && panel) panel->toggle_project(name->text);
  };
  out[ActionId::ShowDockerObject] = [](Workspace& w, const app::Action& a) {
    if (const auto* o = std::get_if<app::DockerObject>(&a.payload)) show_object(w, *o);
  };
  out[ActionId::ControlContainers] = [](Workspace& w, const app::Action& a) {
    if (const auto* c = std::get_if<app::ContainerControl>(&a.payload)) control_containers(w, *c);
  };
  out[ActionId::RemoveDockerObject] = [](Workspace& w, const app::Action& a) {
    if (const auto* r = std::get_if<app::DockerRemoval>(&a.payload)) remove_object(w, *r);
  };
}

}  // namespace korvane::workspace
