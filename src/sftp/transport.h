#pragma once

// The explorer's SFTP transport: the request of one explorer connection, the
// thread body that drives the worker loop on a runtime of its own, and the
// forwarding of the worker's events as messages whose errors are already texts.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>

#include "sftp/edit_replies.h"
#include "ssh/sftp/events.h"
#include "ssh/sftp/start.h"
#include "ssh/sftp/sync.h"

namespace korvane::sftp {

struct SftpTransportFactory {
  ssh::ConnectionContext context;
  std::filesystem::path upload_resume_folder;    // the data folder's "upload-resume"
  std::filesystem::path download_resume_folder;  // the data folder's "download-resume"
};

struct OwnConnection {
  std::shared_ptr<ssh::TypedSecretCache> typed;
};
struct TerminalConnection {
  std::shared_ptr<ssh::sftp::TerminalCommandSlot> slot;
};
using SourceChoice = std::variant<OwnConnection, TerminalConnection>;

std::unique_ptr<ssh::sftp::SftpConnectRequest> make_sftp_transport(const SftpTransportFactory& factory,
                                                                   const ssh::ConnectPlan& target, SourceChoice source);

namespace message {
struct Connecting {};
struct Connected {
  std::string home;
};
// A run or a batch that failed, as text.
struct FailureText {
  std::string text;
};
// The connection's state: its kind picks what the explorer offers beside the text.
struct ConnectionNotice {
  ssh::sftp::ConnectionNotice::Kind kind = ssh::sftp::ConnectionNotice::Kind::Dropped;
  std::string text;
  std::optional<ssh::Error> error;  // what `text` words, for a view that words it again later
};
// The server offers only algorithms that the host's settings can switch on.
struct LegacyAlgorithmsOffer {};
struct Question {
  std::string path;
  std::string detail;
  std::uint64_t id = 0;
  std::uint8_t kind = 0;
};
// A question of the connection steps (host key, password); answered by AnswerPrompt.
struct ConnectionPrompt {
  ssh::ConnectionPrompt prompt;
  std::uint64_t id = 0;
};
struct Listing {
  std::uint64_t id = 0;
  std::expected<ssh::sftp::RemoteListing, std::string> result;
  std::optional<ssh::Error> failure;  // what a failed result's text words
};
// Entries ahead of the Listing of the same id, for a listing asked for in parts.
struct ListingPart {
  std::uint64_t id = 0;
  std::vector<ssh::sftp::RemoteEntry> entries;
};
struct OperationDone {
  std::uint64_t id = 0;
  std::optional<std::string> error;
};
struct Latency {
  std::optional<std::chrono::nanoseconds> round_trip;
};
struct BatchEnded {};
// A batch request that failed for another reason than its connection (the connection's
// notices say that), as text.
struct BatchFailure {
  std::string text;
};
// The running batch's progress; `notice` is the snapshot's reconnect error as text.
struct Snapshot {
  std::shared_ptr<const ssh::sftp::ProgressSnapshot> snapshot;
  std::optional<std::string> notice;
  bool download = false;
};
}  // namespace message
using ExplorerMessage =
    std::variant<message::Connecting, message::Connected, message::FailureText, message::ConnectionNotice,
                 message::LegacyAlgorithmsOffer, message::Question, message::ConnectionPrompt, message::Listing,
                 message::OperationDone, message::Latency, message::BatchEnded, message::BatchFailure,
                 message::Snapshot, message::EditReply, message::ListingPart>;

// Posts one message without waiting; false once the explorer has closed its end.
using MessageSink = std::function<bool(ExplorerMessage)>;

// Turns one worker event into the explorer's messages; the answer of the last post.
bool forward_worker_event(const MessageSink& sink, ssh::sftp::SftpEvent event);
// Whether a failed start should offer the legacy algorithms.
bool offers_legacy_algorithms(const ssh::Error& error);

// The worker loop of the transfers: it gets the request and the events callback
// (its requests come over a channel that it holds itself).
using WorkerLoop =
    std::function<asio::awaitable<ssh::Result<void>>(ssh::sftp::SftpConnectRequest&, ssh::sftp::SftpEvents)>;

// Builds a single-threaded runtime on the calling thread and drives `worker` on
// it until it returns; the runtime's other tasks end with it.
ssh::Result<void> run_sftp_transport(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, WorkerLoop worker,
                                     MessageSink sink);

// The body of the thread "korvane-sftp": the run, and a failure-text message for
// a run that failed.
void sftp_thread_body(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, WorkerLoop worker, MessageSink sink);

}  // namespace korvane::sftp
