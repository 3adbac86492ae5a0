#pragma once

// The messages of an SFTP worker to its explorer, as the core sends them. The
// worker of the transfers adds its own kinds beside these.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ssh/error.h"
#include "ssh/prompt.h"

namespace korvane::ssh::sftp {

struct Connecting {};
struct Connected {
  std::string home;
};

// The connection's state for the explorer: 0 the user disconnected, 1 lost while
// idle, 2 lost during a batch, 3 a connect failed, 4 another failure.
struct ConnectionNotice {
  enum class Kind : std::uint8_t { Disconnected = 0, Dropped = 1, DroppedKept = 2, ConnectFailed = 3, Failed = 4 };
  Kind kind = Kind::Dropped;
  std::optional<Error> error;  // ConnectFailed, Failed
};

// A question about one item of a transfer; `detail` says why it is asked.
struct TransferQuestion {
  std::string path;
  Error detail;
  std::uint64_t id = 0;
  std::uint8_t kind = 0;
};

// A question of the connection steps; its answer comes back with the same id.
struct ConnectionPromptEvent {
  ConnectionPrompt prompt;
  std::uint64_t id = 0;
};
// A batch request failed or was refused.
struct BatchFailed {
  Error error;
};
// The worker is done with a batch request.
struct BatchEnded {};
// One round trip of the connection; nullopt when none came back in time.
struct Latency {
  std::optional<std::chrono::nanoseconds> round_trip;
};
using SftpEvent =
    std::variant<Connecting, Connected, ConnectionNotice, TransferQuestion, ConnectionPromptEvent, BatchFailed,
                 BatchEnded, Latency>;

// Takes one event; false once nobody listens. Called from the worker's thread;
// whatever it hands the event to must be thread-safe.
using SftpEvents = std::shared_ptr<const std::function<bool(SftpEvent)>>;

// Calls the events callback once: nothing, or EventsClosed.
Result<void> emit_sftp_event(const SftpEvents& events, SftpEvent event);

}  // namespace korvane::ssh::sftp
