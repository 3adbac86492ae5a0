#pragma once

// The companion's file transfers: one SFTP batch on a connection and a thread of its own,
// every question of the connection or the batch answered on the spot without the UI, and
// its progress relayed to the korvane command.

#include <expected>
#include <string>
#include <string_view>

#include "cli/cli_backend.h"
#include "sftp/transport.h"

namespace korvane::workspace {

// The remote path as the SFTP server takes it: trimmed; "~" and "~/..." relative to the
// login's folder; anything not starting with "/" or "./" made relative with "./".
std::expected<std::string, cli::CliError> resolve_cli_remote_path(std::string_view text);

// Runs the transfer through `factory`'s connections to the entry's host.
std::expected<cli::reply::TransferDone, cli::CliError> run_cli_transfer(const sftp::SftpTransportFactory& factory,
                                                                        const cli::CliHostEntry& entry,
                                                                        const cli::CliTransfer& transfer,
                                                                        cli::CliOutput& output);

}  // namespace korvane::workspace
