#pragma once

// The companion's commands in an open terminal: the run is handed to the UI thread, which
// picks the host's terminal tab and begins it there; the request's thread then waits for
// the command and relays its output and where it ran.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <chrono>

#include "cli/cli_backend.h"
#include "cli/terminal_runs.h"
#include "terminal/command_run.h"

namespace korvane::workspace {

class TerminalTabs;

// Why no run began, before the terminal's own refusals: the host is gone, or has no tab.
enum class NoHostTerminal : std::uint8_t { HostNotFound, NoTerminal };
using TerminalRunRefusal = std::variant<NoHostTerminal, terminal::RunError>;

// UI thread: begins the run on the host's terminal.
using BeginHostRun = std::function<std::expected<void, TerminalRunRefusal>(
    std::uint64_t host, const std::shared_ptr<terminal::CommandRun>&)>;

// The refusal as the companion reports it; `id` is the host's as requested.
cli::CliError terminal_run_error(const TerminalRunRefusal& refusal, const std::string& id);

// The tab the run goes to: the one in front when it is the host's and connected, else the
// host's connected tab opened last. A refusal when there is none.
std::expected<std::uint64_t, TerminalRunRefusal> choose_host_terminal(const TerminalTabs& tabs,
                                                                      std::optional<std::uint64_t> front,
                                                                      std::uint64_t host);

struct TerminalRunLimits {
  std::chrono::milliseconds take = std::chrono::seconds(10);  // for the UI thread to take the run
  terminal::RunTimings run;
};

// The request's thread. The run waits in `runs` for the UI thread, which calls `begin`
// there; one the server refuses (turned off meanwhile) is never typed.
std::expected<std::int32_t, cli::CliError> run_cli_in_terminal(cli::CliTerminalRunQueue& runs, BeginHostRun begin,
                                                               const cli::CliHostEntry& entry,
                                                               const std::string& command, cli::CliOutput& output,
                                                               TerminalRunLimits limits = {});

}  // namespace korvane::workspace
