#pragma once

// A command run in the background, on a channel of its own on the terminal's connection:
// the request goes through the terminal's command handle, and a task on the assistant's
// runtime waits for the answer, woken by the reply's channel when it comes, never blocking
// the runtime. The transport holds
// the time limit and the stop, the release of the panel's end of a one-shot channel: it
// ends the command and answers what the stop did.

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "assistant/runs/call_reply.h"
#include "base/channel.h"
#include "terminal/transport.h"

namespace korvane::assistant {

// Failures shown in the language of the moment the run was asked for.
struct BackgroundFailures {
  outcome::Failed not_connected;
  outcome::Failed not_stopped;  // stopped, and it may still run
};

struct BackgroundJob {
  std::string command;
  terminal::ReplyReceiver<terminal::BackgroundExecReply> reply;
  BackgroundFailures failures;
  CallReply result;
};

// Sends the command to the terminal's transport, which stops it when `stop` resolves; the
// reply is closed at once when the terminal has none.
terminal::ReplyReceiver<terminal::BackgroundExecReply> request_background_exec(
    terminal::CommandHandle& handle, std::string command, std::chrono::steady_clock::duration limit,
    base::Receiver<std::monostate> stop);

asio::awaitable<void> run_background_command(BackgroundJob job);

// What the transport's answer makes of the call.
CallOutcome background_outcome(terminal::BackgroundExecReply reply, std::string command,
                               const BackgroundFailures& failures);

}  // namespace korvane::assistant
