#pragma once

// The companion's server as the window serves it: one row of the window's services.

#include <memory>

#include "cli/cli_integration.h"
#include "settings/store.h"
#include "workspace/shell/window_services.h"

namespace korvane::cli {
class CliServer;
}

namespace korvane::workspace {

class Workspace;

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
