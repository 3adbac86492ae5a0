#include "workspace/handlers/cli_backend.h"

#include "cli/cli_server.h"
#include "settings/store.h"
#include "workspace/lock/app_lock.h"
#include "workspace/lock/app_lock_binding.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

std::expected<bool, std::string> WorkspaceCliBackend::has_saved_secret(const keychain::SecretId& key) {
  // The secret read here is wiped when it goes out of scope.
  auto secret = secrets_->get(key);
  if (!secret) return std::unexpected(std::move(secret.error()));
  return secret->has_value();
}

bool cli_may_serve(bool external_cli_enabled, bool allow_while_locked, bool locked, bool lock_record_unknown) {
  return external_cli_enabled && !lock_record_unknown && (!locked || allow_while_locked);
}

void Workspace::attach_cli_server(cli::CliServer* server) {
  cli_server_ = server;
  if (!cli_server_) return;
  cli_server_->set_backend(std::make_shared<WorkspaceCliBackend>(parts_.providers.ssh->context(), parts_.services.sftp,
                                                                 parts_.hosts->data().secrets));
  // The host list goes to the server with the requests that read it.
  refresh_cli_server = [this] {
    const auto snapshot = settings::settings_snapshot(*parts_.settings);
    const bool locked = app_is_locked && app_is_locked();
    const bool unknown = app_lock_ && app_lock_->record_unknown();
    cli_server_->set_serving(
        cli_may_serve(snapshot->external_cli.enabled, snapshot->app_lock_allow_cli, locked, unknown));
  };
  refresh_cli_server();
  // Turning the command line off on the settings tab stops serving at once.
  cli_watch_ = parts_.settings->observe([this] { refresh_cli_server(); });
}

}  // namespace korvane::workspace
