#include "workspace/handlers/tools.h"

#include <QPointer>
#include <chrono>
#include <memory>
#include <variant>

#include "base/unicode.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "terminal/remote_exec.h"
#include "ui/dispatcher.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {

// Hands the reply to `done` on the UI thread, by one posted wake-up when the transport
// answers or drops the command, while `context` lives: the output, or the error text.
// The wait begins on the loop's next turn, so that `done` never runs before the caller
// has returned, even for a command the transport dropped at once.
void await_exec_output(QObject* context, terminal::ReplyReceiver<terminal::ExecReply> reply,
                       std::function<void(std::expected<std::string, QString>)> done) {
  auto deliver = [context = QPointer<QObject>(context), done = std::move(done)](terminal::ExecReplyOutcome outcome) {
    if (!context) return;
    if (auto* output = std::get_if<terminal::ExecOutput>(&outcome)) {
      done(base::utf8_lossy(output->bytes));
    } else if (auto* error = std::get_if<terminal::exec_outcome::Error>(&outcome)) {
      done(std::unexpected(QString::fromStdString(error->text)));
    } else {
      done(std::unexpected(i18n::localize("tools.not_connected")));
    }
  };
  ui::post_to_ui([reply = std::move(reply), deliver = std::move(deliver)]() mutable {
    terminal::read_exec_reply(std::move(reply), ui::post_to_ui, std::move(deliver));
  });
}

void notify(QWidget* window, shared::NotificationKind kind, const QString& message) {
  shared::push_notification(window, {kind, QString(), message, std::nullopt, std::chrono::milliseconds(5000)});
}

}  // namespace

terminal::TerminalView* followed_host_terminal(const Workspace& w) {
  const ToolTarget& target = w.chrome().tool_sidebar()->target();
  return target.kind == ToolTarget::Kind::Terminal && target.ssh ? target.view.data() : nullptr;
}

bool run_tool_command(QPointer<terminal::TerminalView> terminal, ToolCommand command, QPointer<Workspace> workspace,
                      QWidget* window) {
  std::optional<terminal::ReplyReceiver<terminal::ExecReply>> reply;
  if (command.command && terminal) reply = terminal::request_remote_exec(terminal->engine(), *command.command);
  if (!reply) {
    if (command.describe_failure)
      notify(window, shared::NotificationKind::Error, command.describe_failure(i18n::localize("tools.not_connected")));
    return false;
  }
  QPointer<QWidget> target(window);
  auto shared_command = std::make_shared<ToolCommand>(std::move(command));
  auto tell = [target, workspace, shared_command](const ToolOutcome& outcome) {
    if (!target) return;
    if (outcome) {
      if (shared_command->success_message)
        notify(target, shared::NotificationKind::Success, *shared_command->success_message);
    } else if (shared_command->describe_failure) {
      notify(target, shared::NotificationKind::Error, shared_command->describe_failure(outcome.error()));
    }
    if (Workspace* const live = workspace.data(); live && shared_command->after)
      shared_command->after(*live->chrome().tool_sidebar());
  };
  await_exec_output(window, std::move(*reply), [shared_command, tell](auto output) {
    if (!output && shared_command->outlast && output.error() == i18n::localize("ssh.exec.timeout")) {
      // What the time-out ends is only the wait for the reply.
      const QString error = output.error();
      shared_command->outlast(
          [tell, error](bool done) { tell(done ? ToolOutcome{} : ToolOutcome(std::unexpected(error))); });
      return;
    }
    tell(output ? (shared_command->check_output ? shared_command->check_output(*output) : ToolOutcome{})
                : ToolOutcome(std::unexpected(output.error())));
  });
  return true;
}

bool run_tool_query(QPointer<terminal::TerminalView> terminal, const std::string& command, QObject* context,
                    std::function<void(std::expected<std::string, QString>)> done) {
  if (!terminal) return false;
  auto reply = terminal::request_remote_exec(terminal->engine(), command);
  if (!reply) return false;
  await_exec_output(context, std::move(*reply), std::move(done));
  return true;
}

ToolOutcome describe_process_action_error(const std::string& output) {
  const auto marker = output.rfind("@@status");
  if (marker == std::string::npos) return std::unexpected(i18n::localize("tools.no_answer"));
  const std::string status(base::trim_unicode_white(std::string_view(output).substr(marker + 8)));
  if (status == "0") return {};
  const std::string before(base::trim_unicode_white(std::string_view(output).substr(0, marker)));
  if (before.find("not permitted") != std::string::npos)
    return std::unexpected(i18n::localize("processes.error.not_permitted"));
  if (before.find("No such process") != std::string::npos)
    return std::unexpected(i18n::localize("processes.error.gone"));
  if (!before.empty()) return std::unexpected(QString::fromStdString(before));
  return std::unexpected(i18n::localize("processes.error.status", {{"status", status}}));
}

void end_remote_process(ProcessEndRequest request, QWidget* window) {
  if (!request.terminal) return;
  const std::string name = request.name.toStdString();
  const std::string pid = std::to_string(request.pid);
  auto failed = [name, pid](const QString& error) {
    return i18n::localize("tools.process.end_failed", {{"name", name}, {"pid", pid}, {"error", error.toStdString()}});
  };
  auto reply = terminal::request_remote_exec(request.terminal->engine(),
                                             end_process_command(request.pid, request.kill, request.start_ticks));
  if (!reply) {
    notify(window, shared::NotificationKind::Error, failed(i18n::localize("tools.not_connected")));
    return;
  }
  QPointer<QWidget> target(window);
  const bool kill = request.kill;
  QPointer<Workspace> workspace = request.workspace;
  await_exec_output(window, std::move(*reply), [=](auto output) {
    if (!target) return;
    const ToolOutcome outcome =
        output ? describe_process_action_error(*output) : ToolOutcome(std::unexpected(output.error()));
    if (outcome)
      notify(target, shared::NotificationKind::Success,
             i18n::localize(kill ? "tools.process.killed" : "tools.process.ended", {{"name", name}, {"pid", pid}}));
    else
      notify(target, shared::NotificationKind::Error, failed(outcome.error()));
    // The panel reads again a moment later, once the host shows the effect.
    if (Workspace* const live = workspace.data())
      live->chrome().tool_sidebar()->reload_tool(
          live->chrome().tool_sidebar()->tool() == SidebarTool::Gpu ? SidebarTool::Gpu : SidebarTool::Processes);
  });
}

}  // namespace korvane::workspace
