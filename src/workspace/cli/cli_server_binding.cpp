#include "workspace/cli/cli_server_binding.h"

#include <QPointer>
#include <cstdlib>
#include <memory>

#include "analytics/usage.h"
#include "base/executor.h"
#include "cli/cli_server.h"
#include "cli/installer.h"
#include "cli/listing.h"
#include "settings/store.h"
#include "ui/after_first_paint.h"
#include "ui/dispatcher.h"
#include "workspace/cli/workspace_cli_backend.h"
#include "workspace/cli/cli_terminal.h"
#include "workspace/cli/cli_changes.h"
#include "workspace/lock/app_lock_binding.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/workspace.h"
#include "workspace/tabs/terminal_tabs.h"
#include "terminal/qt/terminal_panel.h"

namespace korvane::workspace {
namespace {

analytics::UsageCounter counter_of(cli::CliUsageMark mark) {
  using analytics::UsageCounter;
  switch (mark) {
    case cli::CliUsageMark::Exec: return UsageCounter::CliExec;
    case cli::CliUsageMark::ExecInTerminal: return UsageCounter::CliExecTerminal;
    case cli::CliUsageMark::Upload: return UsageCounter::CliUpload;
    case cli::CliUsageMark::Download: return UsageCounter::CliDownload;
    case cli::CliUsageMark::Sync: return UsageCounter::CliSync;
    case cli::CliUsageMark::Hosts: return UsageCounter::CliHosts;
    case cli::CliUsageMark::Credentials: break;
  }
  return UsageCounter::CliCredentials;
}

// Taken whole even while usage statistics are off: those marks are dropped, not kept.
void count_cli_usage(Workspace& w) {
  if (cli::CliServer* server = cli_server_of(w))
    for (const auto mark : server->usage_marks().take()) count_usage(w, counter_of(mark));
}

}  // namespace

bool cli_may_serve(bool external_cli_enabled, bool allow_while_locked, bool locked, bool lock_record_unknown) {
  return external_cli_enabled && !lock_record_unknown && (!locked || allow_while_locked);
}

CliServerBinding::CliServerBinding(Workspace& workspace, cli::CliServer* server)
    : workspace_(workspace), server_(server) {
  const auto program = cli::running_program();
  const char* path = std::getenv("PATH");
  // Checks and install steps touch the disk: off the UI thread, so the page can say "Checking…".
  integration_ = std::make_shared<cli::LocalCliIntegration>(
      program ? cli::resolve_cli_paths(*program) : std::nullopt, path ? path : "",
      [](std::function<void()> job) { base::Executor::shared().post(std::move(job)); },
      [](std::function<void()> job) { ui::post_to_ui(std::move(job)); });
  integration_->start_up();
  if (!server_) return;
  QPointer<Workspace> self(&workspace);
  BeginHostRun begin =
      [self](std::uint64_t host,
             const std::shared_ptr<terminal::CommandRun>& run) -> std::expected<void, TerminalRunRefusal> {
    Workspace* const live = self.data();
    using Begun = std::expected<void, TerminalRunRefusal>;
    // Built in place: a moved temporary makes GCC see a variant member it never reads.
    if (!live) return Begun(std::unexpect, terminal::RunError{terminal::run_error::NotConnected{}});
    if (!live->hosts()->data().find_any_host(host)) return Begun(std::unexpect, NoHostTerminal::HostNotFound);
    const auto active = live->active_tab();
    std::optional<std::uint64_t> front;
    if (active && active->kind == app::TabKind::RemoteTerminal) front = active->id;
    auto key = choose_host_terminal(live->terminals(), front, host);
    if (!key) return Begun(std::unexpect, key.error());
    auto begun = terminal::begin_command_run(live->terminals().remote(*key)->view().engine(), run);
    if (!begun) return Begun(std::unexpect, begun.error());
    return {};
  };
  server_->set_backend(std::make_shared<WorkspaceCliBackend>(
      workspace.providers().ssh->context(), workspace.services().sftp, workspace.hosts()->data().secrets,
      std::move(begin), server_->terminal_runs()));
  refresh_serving();
  // A start does not serve before the lock's record is read; the lists of many hosts need
  // not hold the window's first frame back.
  ui::after_first_paint(workspace.window(), [self, built = lists_built_, server = server_] {
    Workspace* const live = self.data();
    if (live && !*built) build_lists(*live, *server, *built);
  });
  // Each queued change wakes the UI thread, which applies it at once.
  server_->set_change_waker([self] {
    ui::post_to_ui([self] {
      if (Workspace* const live = self.data()) take_cli_changes(*live);
    });
  });
  // Each queued terminal run too; the server refuses it there if serving stopped since.
  server_->terminal_runs()->set_waker([self] {
    ui::post_to_ui([self] {
      if (Workspace* const live = self.data()) take_cli_terminal_runs(*live);
    });
  });
  // Each served request's mark counts on the UI thread; dropped while usage statistics are off.
  server_->usage_marks().set_waker([self] {
    ui::post_to_ui([self] {
      if (Workspace* const live = self.data()) count_cli_usage(*live);
    });
  });
  // Turning the command line off on the settings tab stops serving at once; the lists,
  // which follow only the hosts, are not built again for every change of a setting.
  settings_watch_ = workspace.settings()->observe([this] { refresh_serving(); });
}

CliServerBinding::~CliServerBinding() {
  if (!server_) return;
  workspace_.settings()->unobserve(settings_watch_);
  server_->set_change_waker(nullptr);
  server_->terminal_runs()->set_waker(nullptr);
}

// The host list goes to the server with the requests that read it. Built before the
// server's locks are taken: requests read the old lists meanwhile.
void CliServerBinding::build_lists(const Workspace& workspace, cli::CliServer& server, bool& built) {
  const hosts::HostData& stored = workspace.hosts()->data();
  server.set_lists(cli::build_cli_host_list(stored), cli::build_cli_credential_list(stored));
  built = true;
}

void CliServerBinding::refresh_serving() {
  if (!server_) return;
  const auto snapshot = settings::settings_snapshot(*workspace_.settings());
  const bool locked = workspace_.app_is_locked && workspace_.app_is_locked();
  const bool unknown = workspace_.app_lock().record_unknown();
  const bool serve = cli_may_serve(snapshot->external_cli.enabled, snapshot->app_lock_allow_cli, locked, unknown);
  // No request is served before the lists are there.
  if (serve && !*lists_built_) build_lists(workspace_, *server_, *lists_built_);
  // On, but kept back by the lock: the command is told that the app is locked.
  server_->set_serving(serve, snapshot->external_cli.enabled && locked);
}

void CliServerBinding::hosts_changed() {
  if (!server_) return;
  build_lists(workspace_, *server_, *lists_built_);
  refresh_serving();
}

std::unique_ptr<WindowService> make_cli_server_binding(Workspace& workspace, const StartUpParts& parts) {
  return std::make_unique<CliServerBinding>(workspace, parts.cli_server);
}

cli::CliServer* cli_server_of(const Workspace& workspace) {
  const auto* binding = workspace.service<CliServerBinding>();
  return binding ? binding->server() : nullptr;
}

std::shared_ptr<cli::LocalCliIntegration> cli_integration_of(const Workspace& workspace) {
  const auto* binding = workspace.service<CliServerBinding>();
  return binding ? binding->integration() : nullptr;
}

}  // namespace korvane::workspace
