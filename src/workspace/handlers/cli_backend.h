#pragma once

// The workspace's side of the command-line server: the backend through which the server's
// threads reach saved secrets (and, with their requests, connections), and whether the
// server may serve now: the external command line is on, and the app lock is open or
// allows the command line while locked.

#include <cstdint>
#include <memory>
#include <string_view>

#include "cli/cli_backend.h"
#include "cli/cli_integration.h"
#include "cli/terminal_runs.h"
#include "workspace/handlers/cli_terminal.h"
#include "keychain/credential_store.h"
#include "sftp/transport.h"
#include "settings/store.h"
#include "ssh/connection/connect_request.h"
#include "workspace/shell/window_services.h"

namespace korvane::cli {
class CliServer;
}

namespace korvane::workspace {

class Workspace;

class WorkspaceCliBackend final : public cli::CliBackend {
 public:
  // `begin_terminal_run` runs on the UI thread when it takes a run from `terminal_runs`
  // (the server's queue); without either no terminal is open.
  WorkspaceCliBackend(ssh::ConnectionContext context, std::shared_ptr<const sftp::SftpTransportFactory> sftp,
                      std::shared_ptr<keychain::CredentialStore> secrets, BeginHostRun begin_terminal_run = {},
                      std::shared_ptr<cli::CliTerminalRunQueue> terminal_runs = {})
      : context_(std::move(context)),
        sftp_(std::move(sftp)),
        secrets_(std::move(secrets)),
        begin_terminal_run_(std::move(begin_terminal_run)),
        terminal_runs_(std::move(terminal_runs)) {}

  std::expected<std::int32_t, cli::CliError> run_cli_exec(const cli::CliHostEntry& entry, const std::string& command,
                                                          cli::CliOutput& output) override;
  std::expected<cli::reply::TransferDone, cli::CliError> run_cli_transfer(const cli::CliHostEntry& entry,
                                                                          const cli::CliTransfer& transfer,
                                                                          cli::CliOutput& output) override;
  std::expected<std::int32_t, cli::CliError> run_cli_in_terminal(const cli::CliHostEntry& entry,
                                                                 const std::string& command,
                                                                 cli::CliOutput& output) override;
  std::expected<bool, std::string> has_saved_secret(const keychain::SecretId& key) override;

 private:
  ssh::ConnectionContext context_;
  std::shared_ptr<const sftp::SftpTransportFactory> sftp_;
  std::shared_ptr<keychain::CredentialStore> secrets_;
  BeginHostRun begin_terminal_run_;
  std::shared_ptr<cli::CliTerminalRunQueue> terminal_runs_;
};

// The exit code the companion reports for a command a signal ended: 128 + the signal's
// number for the common ones, else 255.
std::int32_t signal_exit_code(std::string_view name);

// external_cli.enabled, and while locked only with app_lock_allow_cli; never while the
// lock's record is being read or could not be read, as the lock's own terms are unknown.
bool cli_may_serve(bool external_cli_enabled, bool allow_while_locked, bool locked, bool lock_record_unknown);

// The shell's command-line server as the window serves it: the workspace's backend, the
// host lists, whether it may serve now (the setting, the lock), and the changes, terminal
// runs and usage marks its threads hand to the UI thread. Made once the start-up joined
// the app lock, also without a server: what of the korvane command and the agents' skills
// is installed is checked all the same, for the settings page.
class CliServerBinding final : public WindowService {
 public:
  CliServerBinding(Workspace& workspace, cli::CliServer* server);
  ~CliServerBinding() override;
  CliServerBinding(const CliServerBinding&) = delete;
  CliServerBinding& operator=(const CliServerBinding&) = delete;

  // None when the server could not start.
  cli::CliServer* server() const { return server_; }
  const std::shared_ptr<cli::LocalCliIntegration>& integration() const { return integration_; }

  // The lists again, and whether it may serve.
  void hosts_changed() override;
  void lock_changed() override { refresh_serving(); }

 private:
  static void build_lists(const Workspace& workspace, cli::CliServer& server, bool& built);
  void refresh_serving();

  Workspace& workspace_;
  cli::CliServer* server_;  // the shell's, which outlives the workspace
  std::shared_ptr<cli::LocalCliIntegration> integration_;
  std::shared_ptr<bool> lists_built_ = std::make_shared<bool>(false);
  settings::SettingsStore::Subscription settings_watch_ = 0;  // the command line's switches, live
};

// The table's row.
std::unique_ptr<WindowService> make_cli_server_binding(Workspace& workspace, const StartUpParts& parts);

// The window's command-line server (none when it could not start, or before the start-up
// joined) and the installed command's state (none before the start-up joined).
cli::CliServer* cli_server_of(const Workspace& workspace);
std::shared_ptr<cli::LocalCliIntegration> cli_integration_of(const Workspace& workspace);

}  // namespace korvane::workspace
