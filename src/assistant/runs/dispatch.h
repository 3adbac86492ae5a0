#pragma once

// Carries out a tool call that may run, on the terminal of its conversation, from the UI
// thread: read_terminal on the spot, run_command typed into the terminal or run in the
// background beside it, read_file over SFTP. Whatever happens, the call gets exactly one
// result on its sender, now or later from a watcher thread or a task on the assistant's
// runtime; the returned stop is how the panel can end a run that goes on.
//
//   RunStop stop = run_call_on_terminal(engine, {id, input, run_in, only, remember, sender}, services);
//   ...
//   stop_run(stop);   // the user stopped the conversation

#include <asio/any_io_executor.hpp>

#include <functional>
#include <optional>
#include <string>

#include "analytics/usage.h"
#include "assistant/records.h"
#include "assistant/runs/call_reply.h"
#include "assistant/tools.h"
#include "terminal/command_run.h"

namespace korvane::terminal {
class TerminalEngine;
}

namespace korvane::assistant {

struct CallToRun {
  std::string id;
  CallInput input;
  RunIn run_in = RunIn::Background;
  bool terminal_only = false;  // the connection takes no channel beside its shell
  bool remember = false;
  base::Sender<SessionRequest> sender;
};

struct RunServices {
  // The assistant's runtime; without one commands run in the terminal and files can't be read.
  std::optional<asio::any_io_executor> runtime;
  // One use of the terminal's or the background's command runs, for the usage counters.
  std::function<void(analytics::UsageCounter)> count;
  terminal::RunTimings timings;
};

// `engine` null: the terminal is gone. The panel releases the call's earlier stop (which
// ends a background run still going) before it keeps the one returned.
RunStop run_call_on_terminal(terminal::TerminalEngine* engine, CallToRun call, const RunServices& services);

// read_terminal: the last lines of screen and scrollback, read under the terminal's lock.
outcome::TerminalText read_terminal_text(terminal::TerminalEngine& engine, std::uint64_t lines);

}  // namespace korvane::assistant
