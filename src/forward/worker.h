#pragma once

// The thread of one running forward ("korvane-forward"): its own single-threaded
// runtime, the question handlers of its connections (one that asks the user through
// the manager, one for reconnects that asks nobody), the task that takes the manager's
// commands, and the session. It ends with exactly one final event, Failed or Stopped.

#include "forward/messages.h"

namespace korvane::forward {

// The thread body.
void run_forward_worker(ForwardRun run, CommandReceiver commands, EventSender events);

}  // namespace korvane::forward
