#pragma once

// How a run ends a call: one result on the session's request channel, and how the panel
// can stop a run that is still going. Threads and tasks that finish a call hold only these
// (and the run's own state), never the panel or a view: either may be gone by then.

#include <atomic>
#include <memory>
#include <string>
#include <variant>

#include "assistant/session.h"
#include "assistant/tools.h"
#include "base/channel.h"
#include "ssh/exec/output_capture.h"
#include "terminal/transport.h"

namespace korvane::assistant {

// Limits of every captured stream: its first and its last bytes.
inline constexpr std::size_t kRunCaptureHead = 8192;
inline constexpr std::size_t kRunCaptureTail = 8192;

struct CallReply {
  std::string id;
  bool remember = false;
  base::Sender<SessionRequest> sender;

  // Sent once; a turn that has ended drops it quietly.
  void send(CallOutcome outcome);
};

namespace run_stop {
struct Nothing {};
// A run in the terminal: its watcher ends the wait when this turns true.
struct Flag {
  std::shared_ptr<std::atomic<bool>> stop;
};
// A run in the background: releasing this (or sending on it) ends the remote command.
struct Sender {
  base::Sender<std::monostate> stop;
};
}  // namespace run_stop

using RunStop = std::variant<run_stop::Nothing, run_stop::Flag, run_stop::Sender>;

// Sets a flag, releases a sender; the stop becomes Nothing.
void stop_run(RunStop& stop);

OutputCapture kept_output(const ssh::OutputCapture& capture);
OutputCapture kept_output(const terminal::StreamCapture& capture);

}  // namespace korvane::assistant
