#include "workspace/handlers/cli_handlers.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/executor.h"
#include "cli/cli_integration.h"
#include "cli/installer.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"
#include "workspace/cli/cli_server_binding.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

void notify(Workspace& w, shared::NotificationKind kind, std::string_view title_key, const std::string& message) {
  shared::push_notification(
      &w, {kind, i18n::localize(title_key), QString::fromStdString(message), std::nullopt, std::chrono::seconds(5)});
}

// Runs one install step with the integration's paths off the UI thread, reports its
// failure under the title, then checks again so that the page shows what is there now.
template <class Step>
void run_step(Workspace& w, std::string_view failure_title, Step step) {
  const auto integration = cli_integration_of(w);
  if (!integration) return;
  auto paths = integration->paths();
  if (!paths) return;
  QPointer<Workspace> self(&w);
  std::weak_ptr<cli::LocalCliIntegration> held = integration;
  base::Executor::shared().post([self, held, title = std::string(failure_title), step = std::move(step),
                                 paths = std::move(*paths), process_path = integration->process_path()] {
    auto done = step(process_path, paths);
    std::optional<std::string> failure;
    if (!done) failure = done.error();
    ui::post_to_ui([self, held, title, failure = std::move(failure)] {
      if (!self) return;
      if (failure) notify(*self, shared::NotificationKind::Error, title, *failure);
      if (auto now = held.lock()) now->refresh();
    });
  });
}

std::optional<cli::AgentKind> agent_of(const app::Action& action) {
  const auto* choice = std::get_if<app::AgentChoice>(&action.payload);
  return choice ? cli::agent_from_index(choice->agent) : std::nullopt;
}

}  // namespace

void add_cli_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::InstallCliCommand] = [](Workspace& w, const app::Action&) {
    run_step(w, "workspace.cli.install_command_failed", [](const std::string& process_path, const cli::CliPaths& p) {
      auto installed = cli::install_command(p, process_path);
      if (!installed) return std::expected<void, std::string>(std::unexpect, std::move(installed.error().message));
      return std::expected<void, std::string>();
    });
  };
  out[ActionId::RemoveCliCommand] = [](Workspace& w, const app::Action&) {
    run_step(w, "workspace.cli.remove_command_failed",
             [](const std::string&, const cli::CliPaths& p) { return cli::remove_command(p); });
  };
  out[ActionId::InstallAgentSkill] = [](Workspace& w, const app::Action& action) {
    const auto agent = agent_of(action);
    if (!agent) return;
    run_step(w, "workspace.cli.install_skill_failed",
             [agent](const std::string&, const cli::CliPaths& p) { return cli::write_agent_skill(p, *agent); });
  };
  out[ActionId::RemoveAgentSkill] = [](Workspace& w, const app::Action& action) {
    const auto agent = agent_of(action);
    if (!agent) return;
    run_step(w, "workspace.cli.remove_skill_failed",
             [agent](const std::string&, const cli::CliPaths& p) { return cli::remove_agent_skill(p, *agent); });
  };
  out[ActionId::CopyAgentSkill] = [](Workspace& w, const app::Action&) {
    QApplication::clipboard()->setText(
        QString::fromUtf8(cli::agent_skill_text().data(), static_cast<qsizetype>(cli::agent_skill_text().size())));
    shared::push_notification(
        &w, {shared::NotificationKind::Success, QString(), i18n::localize("workspace.cli.skill_copied"), std::nullopt,
             std::chrono::seconds(3)});
  };
}

}  // namespace korvane::workspace
