#pragma once

// The thread of one running forward ("korvane-forward"): its own single-threaded
// runtime, the question handlers of its connections (one that asks the user through
// the manager, one for reconnects that asks nobody), the task that takes the manager's
// commands, and the session. It ends with exactly one final event, Failed or Stopped.

#include <expected>
#include <string>
#include <thread>

#include "forward/messages.h"

namespace korvane::forward {

// The thread body.
void run_forward_worker(ForwardRun run, CommandReceiver commands, EventSender events);

// A started worker: the manager's ends of its two channels and its thread.
struct ForwardWorker {
  base::Sender<WorkerCommand> commands;
  base::Receiver<WorkerEvent> events;
  std::thread thread;
};

// Starts the thread; the "forward.error.start_failed" text when it cannot.
std::expected<ForwardWorker, std::string> start_forward_worker(ForwardRun run);

}  // namespace korvane::forward
