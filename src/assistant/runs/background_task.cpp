/*
 * Sends a command to the terminal's transport and turns its answer into the outcome of a call.
 * request_background_exec gives back the receiving end of the reply; run_background_command awaits
 * that end and sends one result on the job's CallReply, through background_outcome when an answer
 * came. The failures travel with the job ready-made, so the task builds no texts itself.
 */
#include "assistant/runs/background_task.h"

#include <optional>
#include <string>
#include <utility>

namespace korvane::assistant {

terminal::ReplyReceiver<terminal::BackgroundExecReply> request_background_exec(
    terminal::CommandHandle& handle, std::string command, std::chrono::steady_clock::duration limit,
    base::Receiver<std::monostate> stop) {
  auto [tx, rx] = terminal::make_reply<terminal::BackgroundExecReply>();
  terminal::command::BackgroundExec exec{std::move(command), std::move(tx)};
  exec.head_limit = kRunCaptureHead;
  exec.tail_limit = kRunCaptureTail;
  // The clock starts at the request, so time the command spends waiting in the transport counts
  // against the limit too.
  exec.deadline = std::chrono::steady_clock::now() + limit;
  exec.stop = std::move(stop);
  // A refused send drops the reply's sender with the command: the reply reads closed.
  (void)handle.send(std::move(exec));
  return std::move(rx);
}

namespace {

CommandReport background_report(std::string command) {
  CommandReport report;
  report.command = std::move(command);
  report.stderr_capture = OutputCapture{};
  report.in_terminal = false;
  return report;
}

}  // namespace

CallOutcome background_outcome(terminal::BackgroundExecReply reply, std::string command,
                               const BackgroundFailures& failures) {
  if (!reply) {
    terminal::FailureTexts& texts = reply.error();
    std::optional<std::string> shown;
    // The shown text is set only where it differs from the English one; otherwise it stays empty.
    if (texts.shown != texts.english) shown = std::move(texts.shown);
    return outcome::Failed{std::move(texts.english), std::move(shown)};
  }
  // Tested before the captures are read: a command that may still be running ends as a failure,
  // without its partial output.
  if (reply->may_run_on) return failures.not_stopped;
  CommandReport report = background_report(std::move(command));
  report.stdout_capture = kept_output(reply->output);
  report.stderr_capture = kept_output(reply->error_output);
  // The order decides when several fields are set: a stopped command that also carries a signal is
  // reported as Stopped, not as Signal.
  if (reply->stopped) {
    report.ending = ending::Stopped{};
  } else if (reply->timed_out) {
    report.ending = ending::TimedOut{};
  } else if (reply->signal) {
    report.ending = ending::Signal{*reply->signal};
  } else if (reply->exit_code) {
    report.ending = ending::Exited{std::int64_t(*reply->exit_code)};
  } else {
    report.ending = ending::Exited{std::nullopt};
  }
  return outcome::CommandRun{std::move(report)};
}

asio::awaitable<void> run_background_command(BackgroundJob job) {
  // The transport's answer, or its drop of the command, wakes the task.
  auto got = co_await job.reply.async_recv();
  if (got)
    job.result.send(background_outcome(std::move(*got), job.command, job.failures));
  else
    job.result.send(job.failures.not_connected);
}

}  // namespace korvane::assistant
