/*
 * Follows a command typed into the terminal and turns what was seen of it into the call's result.
 * Progress passes through the collector, whose error breaks off the wait; the wait's result, the
 * collector's timeout mark and the stop flag then decide the ending.
 */
#include "assistant/runs/terminal_watch.h"

#include <utility>
#include <variant>

#include "assistant/runs/run_texts.h"
#include "base/thread_name.h"

namespace korvane::assistant {

std::expected<void, std::string> RunCollector::operator()(const terminal::RunProgress& progress) {
  if (const auto* begin = std::get_if<terminal::run_event::Begin>(&progress)) {
    location = TerminalIdentity{begin->user, begin->host, begin->directory};
  } else if (const auto* output = std::get_if<terminal::run_event::Output>(&progress)) {
    ssh::capture_output(capture, output->bytes);
  }
  // The event is taken in before these checks, so output that arrives together with a stop or past
  // the deadline is still kept. The stop comes first: when both hold, timed_out stays false and
  // the run ends as stopped.
  if (stop_->load()) return std::unexpected(std::string("stopped"));
  if (Clock::now() >= deadline_) {
    timed_out = true;
    return std::unexpected(std::string("timed out"));
  }
  return {};
}

// An exit status wins, even if a stop was set just as the command finished. Disconnected alone
// doesn't say why the wait ended, so timed_out and then stopped tell the cases apart.
CallOutcome terminal_run_outcome(const std::expected<std::int32_t, terminal::RunError>& waited, RunCollector& collected,
                                 bool stopped, std::string command) {
  CommandEnding ending;
  if (waited) {
    ending = ending::Exited{*waited};
  } else if (std::holds_alternative<terminal::run_error::Disconnected>(waited.error()) && collected.timed_out) {
    ending = ending::TimedOut{};
  } else if (std::holds_alternative<terminal::run_error::Disconnected>(waited.error()) && stopped) {
    ending = ending::Stopped{};
  } else {
    // Disconnected with neither mark set lands here too; the output captured so far is not
    // reported.
    return run_failure([&] { return command_run_error_text(waited.error()); });
  }
  CommandReport report;
  report.command = std::move(command);
  report.stdout_capture = kept_output(collected.capture);
  report.identity = std::move(collected.location);
  report.ending = ending;
  report.in_terminal = true;
  return outcome::CommandRun{std::move(report)};
}

void watch_terminal_run(TerminalWatch watch) {
  base::set_thread_name("assistant-run");
  RunCollector collector(RunCollector::Clock::now() + watch.timeout, watch.stop);
  auto waited = terminal::wait_command_run(watch.run, watch.events, watch.timings,
                                           [&](const terminal::RunProgress& p) { return collector(p); });
  // Before the result goes out: the turn may answer it with the next run at once, which
  // the terminal takes only once this one is over.
  terminal::abandon_command_run(*watch.run);
  watch.reply.send(terminal_run_outcome(waited, collector, watch.stop->load(), std::move(watch.command)));
}

}  // namespace korvane::assistant
