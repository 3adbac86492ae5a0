#include "ssh/exec/exec.h"

#include <libssh/libssh.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include "base/watch.h"
#include "ssh/connection/connect.h"
#include "ssh/connection/keepalive.h"
#include "ssh/connection/session.h"

namespace korvane::ssh {
namespace {

Error exec_error(ExecError::Kind kind) {
  return ExecError{kind};
}

ExecFailure failure(ExecError::Kind kind, ExecFailureKind k = ExecFailureKind::Other) {
  return {exec_error(kind), k};
}

// The failure reported for a command whose output sink or caller stopped waiting for it.
ExecFailure abandoned() {
  return failure(ExecError::Kind::Aborted, ExecFailureKind::OutputAbandoned);
}

CommandOutcome named(CommandOutcome outcome) {
  if (auto* signal = std::get_if<ExitSignal>(&outcome)) signal->name = signal_text(signal->name);
  return outcome;
}

// Opens the channel, starts the command and reads until the channel closes.
asio::awaitable<ExecResult> run_on_channel(ConnectionTask& task, std::shared_ptr<SshSession> session,
                                           const std::string& command, OutputSink& sink) {
  auto command_failed = [](Error cause) {
    return ExecFailure{Error(ExecError{ExecError::Kind::CommandFailed}, std::move(cause)), ExecFailureKind::Other};
  };
  auto opened = co_await Channel::open_session(task, std::move(session));
  if (!opened) co_return std::unexpected(command_failed(opened.error()));
  Channel& channel = *opened;

  if (auto started = co_await channel.exec(task, command); !started) {
    const auto* refused = started.error().get<ChannelError>();
    if (refused && refused->kind == ChannelError::Kind::Refused)
      co_return std::unexpected(failure(ExecError::Kind::Refused));
    co_return std::unexpected(command_failed(started.error()));
  }
  // A command quick enough to have ended already needs no end-of-file.
  if (auto eof = co_await channel.send_eof(task); !eof && !channel.peer_closed() && !channel.exit())
    co_return std::unexpected(command_failed(eof.error()));

  // No time limit here: the command runs until the server closes the channel. The buffer
  // has room for all that one wake-up takes in, so that it goes to the sink in one write.
  std::vector<char> buffer(256 * 1024);
  Result<ChannelRead> got;
  for (;;) {
    got = co_await channel.read(task, buffer);
    if (!got || got->size == 0) break;
    if (!sink.write(got->stream == ChannelStream::Error, {buffer.data(), got->size}))
      co_return std::unexpected(abandoned());
  }
  // The exit report comes after the end of file.
  if (got) co_await channel.wait_closed(task);
  if (!channel.exit()) co_return std::unexpected(failure(ExecError::Kind::Disconnected));
  co_return named(*channel.exit());
}

// A command may run for hours without a byte, but not over a path that died: a connection
// given up cancels the command's task.
asio::awaitable<void> keep_command_alive(std::weak_ptr<SshSession> session, KeepalivePings pings,
                                         base::CancelReceiver stop, std::shared_ptr<base::CancelSender> cancel,
                                         std::shared_ptr<bool> given_up) {
  const KeepaliveEnd end = co_await keep_alive(std::move(session), pings, std::move(stop));
  if (end == KeepaliveEnd::GivenUp) {
    *given_up = true;
    cancel->set(true);
  }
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
                                               std::string command, OutputSink& sink, ExecLimits limits,
                                               std::shared_ptr<base::CancelSender> stop) {
  auto seen = std::make_shared<HostKeySeen>();
  // The caller's stop, the time limit of the connection or its keepalive end the command.
  auto cancel = stop ? std::move(stop) : std::make_shared<base::CancelSender>(false);
  auto cancel_rx = cancel->subscribe();
  // A stop set before the receiver was made is one it would not see.
  if (cancel->get()) co_return std::unexpected(abandoned());
  auto prompter = new_client_handler(
      [seen](const ConnectionPrompt& question, std::uint64_t) { return refuse_host_key_question(*seen, question); },
      std::move(cancel_rx));
  prompter->prompts_allowed = false;
  ConnectionTask task(co_await asio::this_coro::executor, prompter, limits.timings);

  auto connected = co_await task.run_time_limited(limits.connect, connect_ssh(task, request, plan));
  if (!connected) {
    if (cancel->get()) co_return std::unexpected(abandoned());
    bool unknown = false, changed = false;
    {
      std::lock_guard lock(seen->mutex);
      unknown = seen->unknown_seen;
      changed = seen->changed_seen;
    }
    co_return std::unexpected(classify_exec_connect_failure(connected.error(), unknown, changed, plan));
  }
  auto session = std::move(connected->session);
  base::CancelSender stop_pings(false);
  auto given_up = std::make_shared<bool>(false);
  asio::co_spawn(task.executor(),
                 keep_command_alive(session, limits.keepalive, stop_pings.subscribe(), cancel, given_up),
                 asio::detached);
  auto result = co_await run_on_channel(task, session, command, sink);
  if (*given_up)
    result = std::unexpected(ExecFailure{Error(ExecError{ExecError::Kind::Disconnected}, keepalive_error())});
  else if (!result && cancel->get())
    result = std::unexpected(abandoned());
  // No ping may be in flight while the ending sends its own request on the connection.
  stop_pings.set(true);
  co_await end_session(task, std::move(session), "command finished", limits.ending);
  co_return result;
}

ExecResult run_remote_command_blocking(const ConnectRequest& request, const ConnectPlan& plan,
                                       const std::string& command, OutputSink& sink, ExecLimits limits,
                                       std::shared_ptr<base::CancelSender> stop) {
  std::optional<asio::io_context> io;
  try {
    io.emplace(1);
  } catch (const std::system_error& e) {
    return std::unexpected(ExecFailure{Error(ExecError{ExecError::Kind::RuntimeFailed}, io_error(e.code().value())),
                                       ExecFailureKind::Other});
  }
  std::optional<ExecResult> out;
  asio::co_spawn(
      *io,
      [&]() -> asio::awaitable<void> { out = co_await run_remote_command(request, plan, command, sink, limits, stop); },
      asio::detached);
  io->run();
  if (!out) return std::unexpected(failure(ExecError::Kind::Disconnected));
  return std::move(*out);
}

}  // namespace korvane::ssh
