#include "workspace/handlers/cli_changes.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "base/executor.h"
#include "base/unicode.h"
#include "cli/cli_integration.h"
#include "cli/cli_server.h"
#include "cli/host_changes.h"
#include "host_store/store.h"
#include "host_store/store_notices.h"
#include "hosts/data/companion_ops.h"
#include "cli/installer.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"
#include "workspace/cli/cli_edits.h"
#include "workspace/shell/workspace.h"
#include "workspace/cli/cli_server_binding.h"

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

std::string describe_failures(const std::vector<hosts::DataEvent>& notices) {
  std::string out;
  for (const auto& notice : notices) {
    auto text = host::describe_store_notice(notice);
    if (!text) continue;
    out = out.empty()
              ? text->toStdString()
              : i18n::localize("cli.change.failures", {{"before", out}, {"next", text->toStdString()}}).toStdString();
  }
  return out;
}

std::string delete_host(Workspace& w, const cli::change::DeleteHost& c) {
  auto plan = cli::plan_host_deletion(w.hosts()->data(), c.host, c.force);
  if (!plan) return cli::write_cli_reply(plan.error());
  const hosts::CliHostRemoval removal =
      w.hosts()->update([&](hosts::HostData& data) { return hosts::remove_cli_host(data, plan->id); });
  if (!removal.removed)
    return cli::write_cli_reply(
        cli::CliError{cli::CliErrorCode::HostNotFound, i18n::localize("cli.change.host_missing").toStdString()});
  if (!removal.notices.empty())
    return cli::write_cli_reply(cli::CliError{cli::CliErrorCode::SaveFailed, describe_failures(removal.notices)});
  return cli::write_cli_reply(plan->reply);
}

std::string delete_credential(Workspace& w, const cli::change::DeleteCredential& c) {
  auto plan = cli::plan_credential_deletion(w.hosts()->data(), c.credential);
  if (!plan) return cli::write_cli_reply(plan.error());
  const hosts::CliCredentialRemoval removal =
      w.hosts()->update([&](hosts::HostData& data) { return hosts::remove_cli_credential(data, plan->id); });
  if (!removal.removed) return cli::write_cli_reply(cli::credential_not_found_error(c.credential));
  if (!removal.notices.empty())
    return cli::write_cli_reply(cli::CliError{cli::CliErrorCode::SaveFailed, describe_failures(removal.notices)});
  return cli::write_cli_reply(cli::reply::CredentialDeleted{
      std::move(plan->credential), cli::released_summaries(w.hosts()->data(), removal.released_hosts)});
}

void update_host(Workspace& w, const cli::change::UpdateHost& c, CliReply reply) {
  auto found = cli::find_saved_host_by_id(w.hosts()->data(), c.host);
  if (!found) return reply(cli::write_cli_reply(found.error()));
  create_or_update_cli_host(*w.hosts(), hosts::SaveMode::Update, (*found)->id, c.fields, std::move(reply));
}

void update_credential(Workspace& w, const cli::change::UpdateCredential& c, CliReply reply) {
  const std::string_view wanted = base::trim_unicode_white(c.credential);
  for (const auto& credential : w.hosts()->data().credentials)
    if (credential.keychain_id == wanted)
      return create_or_update_cli_credential(*w.hosts(), hosts::SaveMode::Update, credential.id, c.fields,
                                             std::move(reply));
  reply(cli::write_cli_reply(cli::credential_not_found_error(c.credential)));
}

}  // namespace

void apply_cli_change(Workspace& w, const cli::CliChange& change, CliReply reply) {
  struct Visit {
    Workspace& w;
    CliReply& reply;
    void operator()(const cli::change::CreateHost& c) const {
      create_or_update_cli_host(*w.hosts(), hosts::SaveMode::Create, 0, c.fields, std::move(reply));
    }
    void operator()(const cli::change::UpdateHost& c) const { update_host(w, c, std::move(reply)); }
    void operator()(const cli::change::CreateCredential& c) const {
      create_or_update_cli_credential(*w.hosts(), hosts::SaveMode::Create, 0, c.fields, std::move(reply));
    }
    void operator()(const cli::change::UpdateCredential& c) const { update_credential(w, c, std::move(reply)); }
    void operator()(const cli::change::DeleteHost& c) const { reply(delete_host(w, c)); }
    void operator()(const cli::change::DeleteCredential& c) const { reply(delete_credential(w, c)); }
  };
  std::visit(Visit{w, reply}, change);
}

void take_cli_changes(Workspace& w) {
  cli::CliServer* server = cli_server_of(w);
  if (!server) return;
  while (auto pending = server->take_pending_change())
    apply_cli_change(w, pending->change,
                     [reply = std::move(pending->reply)](std::string text) mutable { reply.send(std::move(text)); });
}

void take_cli_terminal_runs(Workspace& w) {
  cli::CliServer* server = cli_server_of(w);
  if (!server) return;
  while (auto pending = server->take_pending_terminal_run()) pending->start(true);
}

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
