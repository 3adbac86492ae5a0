/*
 * Serves the command-line server's requests with the workspace's own means: it runs remote
 * commands, passes transfers and terminal runs on to the functions that do them, and tells whether
 * a secret is saved. A remote command's end becomes an exit code, whether it exited or a signal
 * ended it, while a failure to run it becomes an error with a code and a localized message. A
 * missing SFTP factory or terminal queue gives a refusal before any work starts.
 */
#include "workspace/cli/workspace_cli_backend.h"

#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "i18n/i18n.h"
#include "ssh/exec/exec.h"
#include "ssh_terminal/describe.h"
#include "workspace/cli/cli_transfer.h"

namespace korvane::workspace {
namespace {

// The output of a remote command as the companion passes it on.
class ExecOutput final : public ssh::OutputSink {
 public:
  explicit ExecOutput(cli::CliOutput& out) : out_(out) {}
  // Standard error goes out as stream 1 and standard output as 0. The result is passed back, so
  // the runner learns whether the command still takes output.
  bool write(bool standard_error, std::string_view bytes) override { return out_.write(standard_error ? 1 : 0, bytes); }

 private:
  cli::CliOutput& out_;
};

cli::CliErrorCode code_of(ssh::ExecFailureKind kind) {
  switch (kind) {
    case ssh::ExecFailureKind::KeyUnknown: return cli::CliErrorCode::HostKeyUnknown;
    case ssh::ExecFailureKind::KeyChanged: return cli::CliErrorCode::HostKeyChanged;
    case ssh::ExecFailureKind::NeedsAnswer: return cli::CliErrorCode::MissingCredential;
    // Takes in every other kind, Other included.
    default: return cli::CliErrorCode::ConnectFailed;
  }
}

cli::CliError exec_failure(const ssh::ExecFailure& failure, bool shell_only) {
  std::string message = ssh_terminal::describe_exec_error(failure.error, static_cast<std::uint8_t>(failure.kind));
  // A bastion host that allows one login may still take the command in its open terminal.
  const bool hint =
      shell_only && (failure.kind == ssh::ExecFailureKind::NeedsAnswer || failure.kind == ssh::ExecFailureKind::Other);
  // Only the message is wrapped; the error code stays that of the failure.
  if (hint) message = i18n::localize("cli.exec.try_terminal", {{"message", message}}).toStdString();
  return {code_of(failure.kind), std::move(message)};
}

}  // namespace

std::int32_t signal_exit_code(std::string_view name) {
  // "SIGKILL" and "KILL" both give 137. The comparison is case-sensitive, so "term" finds nothing
  // and gives 255.
  if (name.starts_with("SIG")) name.remove_prefix(3);
  constexpr std::pair<std::string_view, std::int32_t> kCodes[] = {
      {"HUP", 129},  {"INT", 130},  {"QUIT", 131}, {"ILL", 132},  {"ABRT", 134}, {"FPE", 136},
      {"KILL", 137}, {"USR1", 138}, {"SEGV", 139}, {"PIPE", 141}, {"ALRM", 142}, {"TERM", 143}};
  for (const auto& [signal, code] : kCodes)
    if (name == signal) return code;
  return 255;
}

std::expected<std::int32_t, cli::CliError> WorkspaceCliBackend::run_cli_exec(const cli::CliHostEntry& entry,
                                                                             const std::string& command,
                                                                             cli::CliOutput& output) {
  const ssh::ConnectPlan plan = ssh::duplicate_connect_plan(*entry.ssh_target);
  // Saved secrets only: nothing typed in this run is offered, and nobody is asked.
  const ssh::ConnectRequest request = ssh::new_connect_request(context_, nullptr);
  ExecOutput sink(output);
  // Blocks the request's thread until the command ends or output.stop() is set, which is what ends
  // a command that stays quiet.
  const ssh::ExecResult result = ssh::run_remote_command_blocking(request, plan, command, sink, {}, output.stop());
  // A command that ran and exited with a non-zero status does not come here; its status is
  // returned as a value below.
  if (!result) return std::unexpected(exec_failure(result.error(), plan.shell_only));
  if (const auto* status = std::get_if<ssh::ExitStatus>(&*result)) {
    const auto code = static_cast<std::int32_t>(status->code);
    // A status too large for the signed type turns negative in the cast: 4294967295 becomes -1 and
    // is reported as 255.
    return code < 0 ? 255 : code;
  }
  const std::string& signal = std::get<ssh::ExitSignal>(*result).name;
  const std::string line = "korvane: " + i18n::localize("cli.exec.signal", {{"signal", signal}}).toStdString() + "\n";
  (void)output.write(1, line);
  return signal_exit_code(signal);
}

std::expected<cli::reply::TransferDone, cli::CliError> WorkspaceCliBackend::run_cli_transfer(
    const cli::CliHostEntry& entry, const cli::CliTransfer& transfer, cli::CliOutput& output) {
  if (!sftp_) return std::unexpected(cli::CliError{cli::CliErrorCode::NotSsh, entry.host.name});
  // The qualifier is needed: inside this member the bare name would find the member itself, not
  // the free function.
  return workspace::run_cli_transfer(*sftp_, entry, transfer, output);
}

std::expected<std::int32_t, cli::CliError> WorkspaceCliBackend::run_cli_in_terminal(const cli::CliHostEntry& entry,
                                                                                    const std::string& command,
                                                                                    cli::CliOutput& output) {
  // Both are needed, the queue to hand the run over and the function to begin it; without either
  // the run is refused before it is queued.
  if (!begin_terminal_run_ || !terminal_runs_)
    return std::unexpected(terminal_run_error(NoHostTerminal::NoTerminal, entry.summary.id));
  return workspace::run_cli_in_terminal(*terminal_runs_, begin_terminal_run_, entry, command, output);
}

std::expected<bool, std::string> WorkspaceCliBackend::has_saved_secret(const keychain::SecretId& key) {
  // The secret read here is wiped when it goes out of scope.
  auto secret = secrets_->get(key);
  // A store that cannot be read is an error, kept apart from false, which means that nothing is
  // saved under the key.
  if (!secret) return std::unexpected(std::move(secret.error()));
  return secret->has_value();
}

}  // namespace korvane::workspace
