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

#include <vector>

#include "ssh/error.h"
#include "ssh/prompt.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/file_stamp.h"
#include "ssh/sftp/text_format.h"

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

// The answers of the ordinary requests, each with the id of its request.
struct RemoteListing {
  std::string path;  // canonical, as the server resolved it
  std::vector<RemoteEntry> entries;
};
struct Listing {
  std::uint64_t id = 0;
  Result<RemoteListing> result;
};
// Entries of a listing asked for in parts, ahead of its Listing; a Listing that fails
// voids the parts before it.
struct ListingPart {
  std::uint64_t id = 0;
  std::vector<RemoteEntry> entries;
};
struct OperationDone {
  std::uint64_t id = 0;
  std::optional<Error> error;
};
struct OpenedText {
  std::string text;
  std::uint64_t size = 0;
  std::optional<std::uint32_t> modified;
  std::optional<base::Sha256> digest;  // of the bytes read
  TextFormat format;
};
struct TextOpened {
  std::uint64_t id = 0;
  Result<OpenedText> result;  // a TextOpenError heads the chain of a failure
};
struct FileRead {
  std::uint64_t id = 0;
  Result<std::vector<std::uint8_t>> result;
};
struct SaveDone {
  std::uint64_t id = 0;
  Result<FileStamp> result;  // a SaveError heads the chain of a failure
};
struct LocalCopyFetched {
  std::uint64_t id = 0;
  Result<FileStamp> result;
};

struct ProgressSnapshot;
// The progress of the batch; shared, since the explorer only reads it.
struct BatchSnapshot {
  std::shared_ptr<const ProgressSnapshot> snapshot;
  bool download = false;
};

using SftpEvent = std::variant<Connecting, Connected, ConnectionNotice, TransferQuestion, ConnectionPromptEvent,
                               BatchFailed, BatchEnded, Latency, Listing, OperationDone, TextOpened, FileRead, SaveDone,
                               LocalCopyFetched, BatchSnapshot, ListingPart>;

// Takes one event; false once nobody listens. Called from the worker's thread;
// whatever it hands the event to must be thread-safe.
using SftpEvents = std::shared_ptr<const std::function<bool(SftpEvent)>>;

// Calls the events callback once: nothing, or EventsClosed.
Result<void> emit_sftp_event(const SftpEvents& events, SftpEvent event);

}  // namespace korvane::ssh::sftp
