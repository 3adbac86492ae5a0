/*
 * Runs one command on a remote host over a connection made just for it. The blocking form drives
 * the coroutine form on a local io_context; that one connects under a time limit, hands the
 * session to run_on and drops it afterwards. run_on passes output to the sink as it arrives, while
 * libssh callbacks record how the command ended. If connecting fails, the host-key questions noted
 * on the way decide which failure is reported.
 */
#include "ssh/exec.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <array>
#include <mutex>

#include "ssh/connect.h"
#include "ssh/prompt.h"
#include "ssh/timed_step.h"

namespace korvane::ssh {
namespace {

// Stays empty until the server reports an end; run_on takes an empty outcome after the last read
// as a lost connection.
struct ExitReport {
  std::optional<CommandOutcome> outcome;
};

// libssh calls this while it handles incoming packets. The cast restores the unsigned value: a
// status that arrives as -1 is stored as 4294967295.
void on_exit_status(ssh_session, ssh_channel, int status, void* userdata) {
  static_cast<ExitReport*>(userdata)->outcome = static_cast<std::uint32_t>(status);
}

// Writes to the same slot as on_exit_status, so the later report wins. A null name is replaced
// first, because a string_view can't be built from a null pointer.
void on_exit_signal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*, void* userdata) {
  static_cast<ExitReport*>(userdata)->outcome = signal_text(signal ? signal : "");
}

ExecFailure failure(ExecError::Kind kind, ExecFailureKind failure_kind) {
  return {Error(ExecError{kind}), failure_kind};
}

// Runs the command on an authenticated session and reads it to its end.
asio::awaitable<std::expected<CommandOutcome, ExecFailure>> run_on(ConnectionTask& task, SshSession& session,
                                                                   const std::string& command, OutputSink& sink) {
  ssh_session s = session.raw();
  ssh_channel channel = ssh_channel_new(s);
  if (!channel) co_return std::unexpected(ExecFailure{Error(ExecError{}, session.library_error()), ExecFailureKind::Other});
  // Frees the channel on each way out of this coroutine, and so before the caller drops the
  // session that the channel belongs to.
  std::unique_ptr<ssh_channel_struct, void (*)(ssh_channel)> owned(channel, ssh_channel_free);
  ExitReport report;
  ssh_channel_callbacks_struct callbacks{};
  // Records the struct's size, by which libssh tells which members exist; the callbacks not set
  // below stay null from the {}.
  ssh_callbacks_init(&callbacks);
  callbacks.userdata = &report;
  callbacks.channel_exit_status_function = on_exit_status;
  callbacks.channel_exit_signal_function = on_exit_signal;
  // Registered before the channel is opened, so that the report of a very quick command isn't
  // missed.
  ssh_set_channel_callbacks(channel, &callbacks);

  auto opened = co_await session.call(task, SSH_AGAIN, [channel] { return ssh_channel_open_session(channel); });
  if (!opened || *opened != SSH_OK)
    co_return std::unexpected(ExecFailure{Error(ExecError{}, session.library_error()), ExecFailureKind::Other});
  // Points into the caller's string, which must stay alive and unchanged while the request is
  // being repeated. As a C string it ends at the first NUL byte.
  const char* text = command.c_str();
  auto requested = co_await session.call(task, SSH_AGAIN, [channel, text] { return ssh_channel_request_exec(channel, text); });
  if (!requested) co_return std::unexpected(ExecFailure{Error(ExecError{}, requested.error()), ExecFailureKind::Other});
  if (*requested != SSH_OK) {
    // The same libssh result covers two cases: on a live connection the server said no, on a dead
    // one the request was never answered.
    if (ssh_is_connected(s)) co_return std::unexpected(failure(ExecError::Kind::Refused, ExecFailureKind::Other));
    co_return std::unexpected(ExecFailure{Error(ExecError{}, session.library_error()), ExecFailureKind::Other});
  }
  // The command gets no input; without the end-of-file, one that reads standard input would wait
  // forever.
  ssh_channel_send_eof(channel);

  // Bounds one write to the sink: 40000 buffered bytes of one stream arrive as 16384, 16384 and
  // 7232.
  std::array<char, 16384> buf;
  for (;;) {
    bool progress = false;
    bool lost = false;
    // Both streams are read in each pass, so a flood on one can't starve the other. The order
    // between the two streams isn't kept.
    for (int is_stderr : {0, 1}) {
      int n = ssh_channel_read_nonblocking(channel, buf.data(), buf.size(), is_stderr);
      // Only noted, so that the other stream is still read; the loop ends on it in a pass that
      // brought no data.
      if (n == SSH_ERROR) lost = true;
      if (n > 0) {
        progress = true;
        // The view points into buf, which the next read overwrites, so a sink must copy what it
        // wants to keep.
        if (!sink(is_stderr != 0, std::string_view(buf.data(), static_cast<std::size_t>(n))))
          co_return std::unexpected(failure(ExecError::Kind::Aborted, ExecFailureKind::Aborted));
      }
    }
    // Reads on until both streams are empty. Data that libssh has already buffered wouldn't wake
    // the socket wait below.
    if (progress) continue;
    if (ssh_channel_is_eof(channel)) ssh_channel_get_exit_status(channel);  // takes in what follows the end of data
    // End of data alone doesn't end the loop, since the exit report may still be on its way.
    if (lost || ssh_channel_is_closed(channel) || !ssh_is_connected(s)) break;
    auto wake = co_await session.wait_io(task);
    if (wake != ConnectionTask::Wake::Ready) break;
  }
  // A report counts however the loop ended: if status 3 came in before the connection fell, the
  // result is 3.
  if (report.outcome) co_return *report.outcome;
  co_return std::unexpected(failure(ExecError::Kind::Disconnected, ExecFailureKind::Other));
}

}  // namespace

// The match is exact and case-sensitive: "TERM" comes back unchanged, "term" becomes "unknown
// signal term".
std::string signal_text(std::string_view name) {
  static constexpr std::array<std::string_view, 12> known = {"ABRT", "ALRM", "FPE", "HUP", "ILL", "INT",
                                                             "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"};
  for (auto k : known)
    if (k == name) return std::string(name);
  return "unknown signal " + std::string(name);
}

// The order of the checks is the rule: a host-key question outranks the connection's own error,
// which is then dropped in favour of one that names the endpoint.
std::pair<Error, ExecFailureKind> classify_exec_failure(const Error& error, bool unknown_key_asked,
                                                        bool changed_key_asked, const ConnectPlan& plan) {
  const std::string endpoint = plan.user + "@" + plan.address + ":" + std::to_string(plan.port);
  // Checked first, so that a changed key is still reported as changed when an unknown one was met
  // as well.
  if (changed_key_asked) return {Error(ExecError{ExecError::Kind::HostKeyChanged, endpoint}), ExecFailureKind::HostKeyChanged};
  if (unknown_key_asked) return {Error(ExecError{ExecError::Kind::HostKeyUnknown, endpoint}), ExecFailureKind::HostKeyUnknown};
  // find searches the causes too, so a missing answer beneath a jump host's link also counts as
  // needing the user.
  if (error.find<MissingAnswer>()) return {error, ExecFailureKind::NeedsUser};
  return {error, ExecFailureKind::Other};
}

// request, plan and command are held by reference across suspensions, so the caller must keep them
// alive until the coroutine is done; the sink is its own.
asio::awaitable<std::expected<CommandOutcome, ExecFailure>> run_remote_command(const asio::any_io_executor& executor,
                                                                             const ConnectRequest& request,
                                                                             const ConnectPlan& plan,
                                                                             const std::string& command,
                                                                             OutputSink sink) {
  struct Flags {
    std::mutex mutex;
    bool unknown = false;
    bool changed = false;
  };
  // Shared with the callback, which may live as long as the handler does.
  auto flags = std::make_shared<Flags>();
  auto [cancel_tx, cancel_rx] = make_cancel_signal();
  // Nobody watches this connection: a host-key question is noted and refused,
  // and login questions fail at once.
  auto prompter = new_client_handler(
      [flags](const ConnectionPrompt& p, std::uint64_t) {
        std::lock_guard lock(flags->mutex);
        if (std::holds_alternative<UnknownHostKey>(p)) flags->unknown = true;
        if (std::holds_alternative<ChangedHostKey>(p)) flags->changed = true;
        return false;
      },
      cancel_rx);
  prompter->prompts_allowed = false;
  ConnectionTask task(executor, prompter);
  auto connect = connect_ssh(task, request, plan);
  // The 20 seconds cover connecting and login only; the command that follows has no time limit.
  auto session = co_await task.run_time_limited(std::chrono::seconds(20), std::move(connect));
  if (!session) {
    std::lock_guard lock(flags->mutex);
    auto [error, kind] = classify_exec_failure(session.error(), flags->unknown, flags->changed, plan);
    co_return std::unexpected(ExecFailure{error, kind});
  }
  // Nothing runs yet: an asio awaitable starts when it is awaited.
  auto ran = run_on(task, *session->session, command, sink);
  auto result = co_await std::move(ran);
  // Dropping the session sends the disconnect by application.
  session->session.reset();
  co_return result;
}

std::expected<CommandOutcome, ExecFailure> run_remote_command_blocking(const ConnectRequest& request,
                                                                       const ConnectPlan& plan,
                                                                       const std::string& command, OutputSink sink) {
  asio::io_context io;
  // Empty means that the coroutine never delivered a result, which is different from a delivered
  // failure.
  std::optional<std::expected<CommandOutcome, ExecFailure>> out;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        out = co_await run_remote_command(io.get_executor(), request, plan, command, std::move(sink));
      },
      asio::detached);
  // Stops as soon as the result is there instead of waiting for leftover work such as timers.
  // run_one returns 0 when nothing is left to run, which ends the loop without a result.
  while (!out && io.run_one() > 0) {
  }
  // Also reached when the coroutine throws, because detached drops the exception and out stays
  // empty.
  if (!out) return std::unexpected(ExecFailure{Error(ExecError{ExecError::Kind::RuntimeFailed}), ExecFailureKind::Other});
  return std::move(*out);
}

}  // namespace korvane::ssh
