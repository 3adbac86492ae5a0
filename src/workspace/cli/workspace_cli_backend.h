#pragma once

// The workspace's side of the command-line server: the backend through which the server's
// threads reach saved secrets (and, with their requests, connections). The window's row
// that serves it is cli_server_binding.h beside it.

#include <cstdint>
#include <memory>
#include <expected>
#include <string>
#include <string_view>

#include "cli/cli_backend.h"
#include "cli/terminal_runs.h"
#include "workspace/cli/cli_terminal.h"
#include "keychain/credential_store.h"
#include "sftp/transport.h"
#include "ssh/connection/connect_request.h"

namespace korvane::workspace {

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

}  // namespace korvane::workspace
