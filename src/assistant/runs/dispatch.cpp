/*
 * Routes a tool call by the type of its input: a terminal read is answered before the function
 * returns, a file read becomes a task on the runtime, and a command goes to a watcher thread or a
 * background task. The CallReply is made first and handed along the chosen path, so that each
 * path, failures included, ends by sending on it. The returned stop is Nothing unless a command
 * run was started.
 */
#include "assistant/runs/dispatch.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "assistant/runs/background_task.h"
#include "assistant/runs/file_task.h"
#include "assistant/runs/run_texts.h"
#include "assistant/runs/terminal_watch.h"
#include "terminal/engine.h"
#include "terminal/kept_output.h"

namespace korvane::assistant {

namespace {

// Moves the sender out of the call, so results can go only through the reply from here on; the
// call's input and run settings stay readable.
CallReply reply_of(CallToRun& call) {
  return CallReply{call.id, call.remember, std::move(call.sender)};
}

RunStop run_in_terminal(terminal::TerminalEngine& engine, std::string command, std::chrono::seconds timeout,
                        CallReply reply, const terminal::RunTimings& timings) {
  auto [run, events] = terminal::new_terminal_run(command);
  // The run has to begin before a watcher exists. When it is refused, the reply is sent here and
  // the run abandoned, and no thread is started.
  if (auto begun = terminal::begin_command_run(engine, run); !begun) {
    reply.send(run_failure([&] { return command_run_error_text(begun.error()); }));
    terminal::abandon_command_run(*run);
    return run_stop::Nothing{};
  }
  // Shared by the watcher and the returned Flag, so either side may go first without leaving the
  // other a dangling flag.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The run, the stop and the reply are copied into the watch, not moved: if the thread can't
  // start, the handler below still needs the run to abandon it and the reply to send the failure.
  try {
    // Detached: the watch holds the run, its channels and its stop flag by value, never the
    // engine, and ends at the run's end mark, its time limit or the flag.
    std::thread(watch_terminal_run,
                TerminalWatch{run, std::move(events), std::move(command), timeout, stop, reply, timings})
        .detach();
  } catch (const std::system_error&) {
    terminal::abandon_command_run(*run);
    reply.send(run_failure("assistant.run.not_started"));
    return run_stop::Nothing{};
  }
  return run_stop::Flag{std::move(stop)};
}

RunStop run_in_background(terminal::TerminalEngine& engine, std::string command, std::chrono::seconds timeout,
                          CallReply reply, const asio::any_io_executor& runtime) {
  // The sending end goes back to the caller, who must hold it for as long as the command should
  // run: dropping it ends the command.
  auto [stop_tx, stop_rx] = base::make_channel<std::monostate>(1);
  // The command is copied here because the job below also needs it, for its report.
  auto answer = request_background_exec(*engine.command_handle(), command, timeout, std::move(stop_rx));
  // Both texts are made now, on the calling thread, since the task runs later on the runtime,
  // where the language may have changed.
  BackgroundFailures failures{run_failure("assistant.run.not_connected"), run_failure("assistant.run.not_stopped")};
  asio::co_spawn(runtime,
                 run_background_command(
                     BackgroundJob{std::move(command), std::move(answer), std::move(failures), std::move(reply)}),
                 asio::detached);
  return run_stop::Sender{std::move(stop_tx)};
}

RunStop run_command(terminal::TerminalEngine& engine, const call::RunCommand& input, const CallToRun& call,
                    CallReply reply, const RunServices& services) {
  std::string command = command_in_folder(input.command, input.cwd);
  // The tool bounds the time already; a day keeps the deadlines' clock arithmetic sane whatever comes.
  const auto timeout = std::chrono::seconds(std::min<std::uint64_t>(input.timeout_seconds, 86'400));
  const bool chose_terminal = call.terminal_only || call.run_in == RunIn::Terminal;
  if (services.count)
    services.count(chose_terminal ? analytics::UsageCounter::AssistantCommandTerminal
                                  : analytics::UsageCounter::AssistantCommandBackground);
  if (chose_terminal || !services.runtime)
    return run_in_terminal(engine, std::move(command), timeout, std::move(reply), services.timings);
  return run_in_background(engine, std::move(command), timeout, std::move(reply), *services.runtime);
}

}  // namespace

outcome::TerminalText read_terminal_text(terminal::TerminalEngine& engine, std::uint64_t lines) {
  // Clamped before narrowing: with a 32-bit unsigned, a request for 4,294,967,297 lines would
  // otherwise wrap to 1.
  const unsigned wanted = unsigned(std::min<std::uint64_t>(lines, std::numeric_limits<unsigned>::max()));
  // The text and the alternate-screen flag are taken in one visit, so both describe the same
  // moment.
  return engine.with_terminal([&](const vt::Terminal& term) {
    return outcome::TerminalText{terminal::terminal_plain_text(term, wanted), term.alt_screen_active()};
  });
}

RunStop run_call_on_terminal(terminal::TerminalEngine* engine, CallToRun call, const RunServices& services) {
  CallReply reply = reply_of(call);
  if (!engine) {
    reply.send(run_failure("assistant.run.no_terminal"));
    return run_stop::Nothing{};
  }
  if (const auto* read = std::get_if<call::ReadTerminal>(&call.input)) {
    reply.send(read_terminal_text(*engine, read->lines));
    return run_stop::Nothing{};
  }
  if (const auto* file = std::get_if<call::ReadFile>(&call.input)) {
    if (!services.runtime) {
      reply.send(run_failure("assistant.run.no_files"));
      return run_stop::Nothing{};
    }
    asio::co_spawn(*services.runtime,
                   read_file_for_assistant(FileJob{file->path, engine->command_handle(), std::move(reply)}),
                   asio::detached);
    // The read goes on after this return, but the caller gets no means to stop it.
    return run_stop::Nothing{};
  }
  // The input must be a RunCommand by now: std::get throws on another alternative, so a new kind
  // of call needs its own branch above.
  return run_command(*engine, std::get<call::RunCommand>(call.input), call, std::move(reply), services);
}

}  // namespace korvane::assistant
