#pragma once

// A command typed into the user's terminal, watched to its end on a thread of its own
// ("korvane-assistant-run"): the thread owns the run's events, the capture and the
// deadline, and shares only the stop flag with the panel and the run with the terminal.

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "assistant/runs/call_reply.h"
#include "terminal/command_run.h"

namespace korvane::assistant {

// The wait's sink: keeps what the command printed and where it began, and ends the wait
// once the stop flag is set or the deadline has passed, looked at on every event and tick.
class RunCollector {
 public:
  using Clock = std::chrono::steady_clock;
  RunCollector(Clock::time_point deadline, std::shared_ptr<std::atomic<bool>> stop)
      : deadline_(deadline), stop_(std::move(stop)) {}

  std::expected<void, std::string> operator()(const terminal::RunProgress& progress);

  ssh::OutputCapture capture{kRunCaptureHead, kRunCaptureTail};
  std::optional<TerminalIdentity> location;
  bool timed_out = false;

 private:
  Clock::time_point deadline_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

struct TerminalWatch {
  std::shared_ptr<terminal::CommandRun> run;
  base::Receiver<terminal::RunEvent> events;
  std::string command;
  std::chrono::steady_clock::duration timeout{};
  std::shared_ptr<std::atomic<bool>> stop;
  CallReply reply;
  terminal::RunTimings timings;
};

// The thread's body: waits, abandons the run whatever happened, then sends the result.
void watch_terminal_run(TerminalWatch watch);

// What the wait's result and the collector make of the call.
CallOutcome terminal_run_outcome(const std::expected<std::int32_t, terminal::RunError>& waited, RunCollector& collected,
                                 bool stopped, std::string command);

}  // namespace korvane::assistant
