#include "ssh/exec/exec.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include <array>
#include <optional>
#include <system_error>

#include "ssh/connection/connect.h"
#include "ssh/connection/session.h"

namespace korvane::ssh {
namespace {

Error exec_error(ExecError::Kind kind) { return ExecError{kind}; }

ExecFailure failure(ExecError::Kind kind, ExecFailureKind k = ExecFailureKind::Other) { return {exec_error(kind), k}; }

// What the channel's callbacks learn while it is read.
struct ChannelRun {
  OutputSink* sink = nullptr;
  bool aborted = false;
  bool closed = false;
  std::optional<CommandOutcome> report;
};

int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user) {
  auto* run = static_cast<ChannelRun*>(user);
  if (!run->aborted && !run->sink->write(is_stderr != 0, {static_cast<const char*>(data), len})) run->aborted = true;
  return static_cast<int>(len);
}

void on_exit_status(ssh_session, ssh_channel, int status, void* user) {
  static_cast<ChannelRun*>(user)->report = ExitStatus{static_cast<std::uint32_t>(status)};
}

void on_exit_signal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*, void* user) {
  static_cast<ChannelRun*>(user)->report = ExitSignal{signal_text(signal ? signal : "")};
}

void on_close(ssh_session, ssh_channel, void* user) { static_cast<ChannelRun*>(user)->closed = true; }

// Handles whatever the socket has brought. The channel's own read calls stop
// handling packets once the server sent end-of-file, but the exit report and the
// close come after it.
bool handle_incoming(ssh_session s) {
  ssh_event event = ssh_event_new();
  if (!event) return false;
  const bool added = ssh_event_add_session(event, s) == SSH_OK;
  if (added) {
    ssh_event_dopoll(event, 0);
    ssh_event_remove_session(event, s);
  }
  ssh_event_free(event);
  return added;
}

class Channel {
 public:
  Channel(ssh_session s, ChannelRun& run) : channel_(ssh_channel_new(s)) {
    ssh_callbacks_init(&callbacks_);
    callbacks_.userdata = &run;
    callbacks_.channel_data_function = on_data;
    callbacks_.channel_exit_status_function = on_exit_status;
    callbacks_.channel_exit_signal_function = on_exit_signal;
    callbacks_.channel_close_function = on_close;
    if (channel_) ssh_set_channel_callbacks(channel_, &callbacks_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (!channel_) return;
    ssh_remove_channel_callbacks(channel_, &callbacks_);
    ssh_channel_free(channel_);
  }
  ssh_channel raw() const { return channel_; }

 private:
  ssh_channel channel_;
  ssh_channel_callbacks_struct callbacks_{};
};

// Opens the channel, starts the command and reads until the channel closes.
asio::awaitable<ExecResult> run_on_channel(ConnectionTask& task, SshSession& session, const std::string& command,
                                           OutputSink& sink) {
  ssh_session s = session.raw();
  ChannelRun run{&sink};
  Channel channel(s, run);
  ssh_channel ch = channel.raw();
  auto command_failed = [&](std::optional<Error> cause = std::nullopt) {
    return ExecFailure{Error(ExecError{ExecError::Kind::CommandFailed}, cause.value_or(session.library_error())),
                       ExecFailureKind::Other};
  };
  if (!ch) co_return std::unexpected(command_failed());

  auto opened = co_await session.call(task, SSH_AGAIN, [ch] { return ssh_channel_open_session(ch); });
  if (!opened) co_return std::unexpected(command_failed(opened.error()));
  if (*opened != SSH_OK) co_return std::unexpected(command_failed());

  auto started =
      co_await session.call(task, SSH_AGAIN, [ch, &command] { return ssh_channel_request_exec(ch, command.c_str()); });
  if (!started) co_return std::unexpected(command_failed(started.error()));
  if (*started != SSH_OK) {
    if (ssh_get_error_code(s) == SSH_REQUEST_DENIED) co_return std::unexpected(failure(ExecError::Kind::Refused));
    co_return std::unexpected(command_failed());
  }
  // A command quick enough to have ended already needs no end-of-file.
  if (ssh_channel_send_eof(ch) != SSH_OK && !run.closed && !run.report) co_return std::unexpected(command_failed());

  // No time limit here: the command runs until the server closes the channel.
  for (;;) {
    if (run.aborted) co_return std::unexpected(failure(ExecError::Kind::Aborted, ExecFailureKind::OutputAbandoned));
    if (run.closed || ssh_channel_is_closed(ch) || !ssh_is_connected(s)) break;
    if (co_await session.wait_io(task) != ConnectionTask::Wake::Ready || !handle_incoming(s)) break;
  }
  if (!run.report) co_return std::unexpected(failure(ExecError::Kind::Disconnected));
  co_return *run.report;
}

}  // namespace

std::string signal_text(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kKnown{"ABRT", "ALRM", "FPE",  "HUP",  "ILL",  "INT",
                                                           "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"};
  for (auto known : kKnown)
    if (name == known) return std::string(name);
  return "other:" + std::string(name);
}

bool refuse_host_key_question(HostKeySeen& seen, const ConnectionPrompt& question) {
  std::lock_guard lock(seen.mutex);
  if (std::holds_alternative<UnknownHostKey>(question)) seen.unknown_seen = true;
  if (std::holds_alternative<ChangedHostKey>(question)) seen.changed_seen = true;
  return false;
}

std::string exec_endpoint(const ConnectPlan& plan) {
  return plan.user + "@" + plan.address + ":" + std::to_string(plan.port);
}

ExecFailure classify_exec_connect_failure(Error error, bool unknown_seen, bool changed_seen, const ConnectPlan& plan) {
  if (changed_seen)
    return {Error(ExecError{ExecError::Kind::HostKeyChanged, exec_endpoint(plan)}), ExecFailureKind::KeyChanged};
  if (unknown_seen)
    return {Error(ExecError{ExecError::Kind::HostKeyUnknown, exec_endpoint(plan)}), ExecFailureKind::KeyUnknown};
  const bool needs_answer = error.find<MissingAnswer>() != nullptr;
  return {std::move(error), needs_answer ? ExecFailureKind::NeedsAnswer : ExecFailureKind::Other};
}

asio::awaitable<ExecResult> run_remote_command(const ConnectRequest& request, const ConnectPlan& plan,
                                               std::string command, OutputSink& sink, ExecLimits limits) {
  auto seen = std::make_shared<HostKeySeen>();
  // The sending end is kept and never used: only the time limit ends the connection.
  auto [cancel_tx, cancel_rx] = base::make_cancel_signal();
  auto prompter = new_client_handler(
      [seen](const ConnectionPrompt& question, std::uint64_t) { return refuse_host_key_question(*seen, question); },
      std::move(cancel_rx));
  prompter->prompts_allowed = false;
  ConnectionTask task(co_await asio::this_coro::executor, prompter, limits.timings);

  auto connected = co_await task.run_time_limited(limits.connect, connect_ssh(task, request, plan));
  if (!connected) {
    bool unknown = false, changed = false;
    {
      std::lock_guard lock(seen->mutex);
      unknown = seen->unknown_seen;
      changed = seen->changed_seen;
    }
    co_return std::unexpected(classify_exec_connect_failure(connected.error(), unknown, changed, plan));
  }
  auto session = std::move(connected->session);
  auto result = co_await run_on_channel(task, *session, command, sink);
  co_await end_session(task, std::move(session), "command finished", limits.ending);
  co_return result;
}

ExecResult run_remote_command_blocking(const ConnectRequest& request, const ConnectPlan& plan,
                                       const std::string& command, OutputSink& sink, ExecLimits limits) {
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error& e) {
    return std::unexpected(ExecFailure{Error(ExecError{ExecError::Kind::RuntimeFailed}, io_error(e.code().value())),
                                       ExecFailureKind::Other});
  }
  std::optional<ExecResult> out;
  asio::co_spawn(
      *io, [&]() -> asio::awaitable<void> { out = co_await run_remote_command(request, plan, command, sink, limits); },
      asio::detached);
  io->run();
  if (!out) return std::unexpected(failure(ExecError::Kind::Disconnected));
  return std::move(*out);
}

}  // namespace korvane::ssh
