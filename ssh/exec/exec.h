#pragma once

// One command on a host over an SSH connection of its own, with nobody at hand to
// answer questions: its output goes to a sink as it arrives, and the result is the
// exit status or the signal that ended it.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/watch.h"
#include "ssh/channel/channel.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "ssh/connection/ending.h"
#include "ssh/connection/keepalive.h"
#include "ssh/error.h"
#include "ssh/prompt.h"
#include "ssh/connection/timed_step.h"

namespace korvane::ssh {

// Takes the command's output chunk by chunk, exactly as the server sent it. False
// abandons the command.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual bool write(bool standard_error, std::string_view bytes) = 0;
};

// The outcome of a command (ssh/channel/channel.h); a signal's name is as in
// signal_text.

// How far a failed run got, for the caller to tell the user what to do first.
enum class ExecFailureKind : std::uint8_t {
  KeyUnknown = 0,
  KeyChanged = 1,
  NeedsAnswer = 2,
  Other = 3,
  OutputAbandoned = 4,
};

struct ExecFailure {
  Error error;
  ExecFailureKind kind = ExecFailureKind::Other;
};

using ExecResult = std::expected<CommandOutcome, ExecFailure>;

// The protocol's name of a signal for the common ones; any other name comes out
// marked so that it cannot be taken for one of them.
std::string signal_text(std::string_view name);

// What the connection of a remote command met while it asked nobody.
struct HostKeySeen {
  std::mutex mutex;
  bool unknown_seen = false;
  bool changed_seen = false;
};

// The prompt sink of remote-command connections: notes host-key questions, takes none.
bool refuse_host_key_question(HostKeySeen& seen, const ConnectionPrompt& question);

// "user@host:port" of the plan.
std::string exec_endpoint(const ConnectPlan& plan);

// Turns a failed connection into what the caller reports: a changed or unknown
// host key by name, else the error itself with the class of its chain.
ExecFailure classify_exec_connect_failure(Error error, bool unknown_seen, bool changed_seen, const ConnectPlan& plan);

struct ExecLimits {
  Duration connect = std::chrono::seconds(20);  // route, handshake and login together
  Timings timings;
  EndingLimits ending;
  KeepalivePings keepalive;
};

// Setting `stop`, from any thread, ends the command at once, also one that writes nothing:
// its connection closes and the result is OutputAbandoned, as for a sink that fails.
asio::awaitable<ExecResult> run_remote_command(const ConnectRequest& request, const ConnectPlan& plan,
                                               std::string command, OutputSink& sink, ExecLimits limits = {},
                                               std::shared_ptr<base::CancelSender> stop = nullptr);

// Runs the command on a runtime of its own on the calling thread, which must not be
// driving one already.
ExecResult run_remote_command_blocking(const ConnectRequest& request, const ConnectPlan& plan,
                                       const std::string& command, OutputSink& sink, ExecLimits limits = {},
                                       std::shared_ptr<base::CancelSender> stop = nullptr);

}  // namespace korvane::ssh
