/*
 * Runs a command in a terminal tab already open on a host, and passes its output to the
 * command-line client. The calling thread queues a job for the UI thread and waits on a channel to
 * hear whether the run began; it then follows the run's events until there is an exit code or an
 * error. The job's begin callback starts the run, in the tab picked by the chooser here. Refusals
 * from either side end as an error code with a localized text. A shared, locked record settles
 * whether the job was taken or withdrawn.
 */
#include "workspace/cli/cli_terminal.h"

#include <mutex>

#include "base/channel.h"
#include "i18n/i18n.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/terminal_tabs.h"

namespace korvane::workspace {
namespace {

using cli::CliError;
using cli::CliErrorCode;
namespace re = terminal::run_error;

std::string terminal_text(const char* key, const i18n::Args& args = {}) {
  return i18n::localize(key, args).toStdString();
}

// A transfer leaves the switch and takes the text after it, as would a value that has no case of
// its own.
const char* blocked_key(terminal::RunBlock block) {
  switch (block) {
    case terminal::RunBlock::FullScreen: return "cli.terminal.full_screen";
    case terminal::RunBlock::AnotherRun: return "cli.terminal.another_run";
    case terminal::RunBlock::NoAnswer: return "cli.terminal.no_answer";
    case terminal::RunBlock::NotStarted: return "cli.terminal.not_started";
    case terminal::RunBlock::Transfer: break;
  }
  return "cli.terminal.transferring";
}

CliError run_error(const terminal::RunError& error) {
  if (std::holds_alternative<re::NotConnected>(error))
    return {CliErrorCode::NoTerminal, terminal_text("cli.terminal.not_connected")};
  if (const auto* shell = std::get_if<re::UnsupportedShell>(&error)) {
    // With no shell name to show, a text without the name is used, so the message has no gap in
    // it.
    if (shell->shell.empty()) return {CliErrorCode::UnsupportedShell, terminal_text("cli.terminal.unknown_shell")};
    return {CliErrorCode::UnsupportedShell, terminal_text("cli.terminal.unsupported_shell", {{"shell", shell->shell}})};
  }
  if (const auto* too_long = std::get_if<re::TooLong>(&error))
    return {CliErrorCode::TooLong,
            terminal_text("cli.terminal.too_long", {{"limit", std::to_string(too_long->limit)}})};
  if (const auto* blocked = std::get_if<re::Blocked>(&error))
    return {CliErrorCode::TerminalBusy, terminal_text(blocked_key(blocked->block))};
  // Reached by each error not matched above, which is reported as a lost connection.
  return {CliErrorCode::ConnectFailed, terminal_text("cli.terminal.disconnected")};
}

// The hand-over to the UI thread: a run it has not taken in time is withdrawn, and one it
// takes later is never typed.
struct Handoff {
  // Guards both flags. Each side looks at the other's flag and sets its own under one lock, so at
  // most one of them ever becomes true.
  std::mutex mutex;
  bool taken = false;
  bool withdrawn = false;
};

}  // namespace

// The id is used in the host-not-found text alone; the other refusals concern the terminal and do
// not name the host.
CliError terminal_run_error(const TerminalRunRefusal& refusal, const std::string& id) {
  if (const auto* none = std::get_if<NoHostTerminal>(&refusal)) {
    if (*none == NoHostTerminal::HostNotFound)
      return {CliErrorCode::HostNotFound, terminal_text("cli.error.host_not_found", {{"id", id}})};
    return {CliErrorCode::NoTerminal, terminal_text("cli.terminal.no_terminal")};
  }
  return run_error(std::get<terminal::RunError>(refusal));
}

// The front tab wins if it is connected to this host, else the newest connected one. With tabs 3
// and 7 connected and 9 disconnected, front 3 gives 3, while front 9 or no front gives 7.
std::expected<std::uint64_t, TerminalRunRefusal> choose_host_terminal(const TerminalTabs& tabs,
                                                                      std::optional<std::uint64_t> front,
                                                                      std::uint64_t host) {
  auto connected = [](const terminal::TerminalPanel& panel) { return panel.tab_state().connected; };
  if (front)
    if (const auto* panel = tabs.remote(*front); panel && panel->host().id == host && connected(*panel)) return *front;
  // Remembers that the host has a tab at all, so a host with only disconnected tabs is answered
  // with NotConnected and one without tabs with NoTerminal.
  bool any = false;
  std::optional<std::uint64_t> chosen;
  // Keys grow as tabs open, so the last connected tab met in this walk is the newest.
  for (const auto& [key, panel] : tabs.remotes()) {
    if (!panel || panel->host().id != host) continue;
    any = true;
    if (connected(*panel)) chosen = key;
  }
  if (chosen) return *chosen;
  if (any) return std::unexpected(terminal::RunError{re::NotConnected{}});
  return std::unexpected(NoHostTerminal::NoTerminal);
}

// Blocks its caller until the command ends, so it must not run on the UI thread, which has to take
// the queued job meanwhile.
std::expected<std::int32_t, CliError> run_cli_in_terminal(cli::CliTerminalRunQueue& runs, BeginHostRun begin,
                                                          const cli::CliHostEntry& entry, const std::string& command,
                                                          cli::CliOutput& output, TerminalRunLimits limits) {
  auto [run, events] = terminal::new_terminal_run(command);
  auto handoff = std::make_shared<Handoff>();
  // One slot is enough: the job sends a single answer, either the refusal or what begin returned.
  auto [begun_tx, begun_rx] = base::make_channel<std::expected<void, TerminalRunRefusal>>(1);
  const std::uint64_t host = entry.host.id;
  runs.push({host, [handoff, begin = std::move(begin), host, run, tx = std::move(begun_tx)](bool go) mutable {
               {
                 // The lock covers the flags alone and is let go before begin runs, so a caller
                 // whose wait has just run out can see at once that the job was taken.
                 std::lock_guard lock(handoff->mutex);
                 if (handoff->withdrawn) return;
                 handoff->taken = true;
               }
               // Turned off since it was admitted: refused, never typed.
               if (!go)
                 tx.send(std::unexpected(TerminalRunRefusal{terminal::RunError{re::NotConnected{}}}));
               else
                 tx.send(begin(host, run));
             }});
  auto begun = begun_rx.recv_until(std::chrono::steady_clock::now() + limits.take);
  if (!begun && begun.error() == base::RecvError::Empty) {
    std::unique_lock lock(handoff->mutex);
    // The deadline passed with the job untouched. Marking it withdrawn under the lock makes the
    // job return before it calls begin, should it still run later.
    if (!handoff->taken) {
      handoff->withdrawn = true;
      return std::unexpected(CliError{CliErrorCode::ConnectFailed, terminal_text("cli.terminal.timed_out")});
    }
    lock.unlock();
    // The job was taken just as time ran out, so the command may already be typed. The answer is
    // now awaited without a deadline, as giving up here would report a timeout for a command that
    // runs.
    begun = begun_rx.recv_until(std::nullopt);
  }
  // The channel closed without an answer, as when the job is dropped unrun and its sender goes
  // with it.
  if (!begun) return std::unexpected(run_error(re::NotConnected{}));
  if (!*begun) {
    terminal::abandon_command_run(*run);
    return std::unexpected(terminal_run_error(begun->error(), entry.summary.id));
  }
  // Called for each piece of progress; returning an error tells the wait that the client is gone.
  // It captures by reference, which holds because it is used only during the wait below.
  const terminal::RunProgressFn relay = [&](const terminal::RunProgress& p) -> std::expected<void, std::string> {
    // Progress that writes nothing counts as written, so it does not end the run.
    bool written = true;
    if (const auto* out = std::get_if<terminal::run_event::Output>(&p)) written = output.write(0, out->bytes);
    // While the terminal is silent, each tick writes an empty chunk, so that a client that
    // went away is noticed within a tick.
    if (std::holds_alternative<terminal::run_progress::Tick>(p)) written = output.write(0, "");
    if (const auto* b = std::get_if<terminal::run_event::Begin>(&p))
      written = output.context({b->user, b->host, b->directory, b->shell, b->command_shell});
    if (!written) return std::unexpected(std::string("gone"));
    return {};
  };
  auto code = terminal::wait_command_run(run, events, limits.run, relay);
  // Done on success and failure alike, before the result is looked at, so neither way out skips
  // it.
  terminal::abandon_command_run(*run);
  if (!code) return std::unexpected(run_error(code.error()));
  return *code;
}

}  // namespace korvane::workspace
