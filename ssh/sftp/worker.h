#pragma once
// The SFTP worker of one explorer connection: the dispatcher that reads the
// explorer's requests, the loop that serves batch requests one at a time, and the
// latency probe. All three run on the worker's single-threaded runtime.
#include <asio/awaitable.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include "base/channel.h"
#include "base/watch.h"
#include "ssh/prompt.h"
#include "ssh/sftp/control.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/start.h"

namespace korvane::ssh::sftp {

namespace request {
struct AnswerPrompt {
  std::uint64_t prompt_id = 0;
  PromptAnswer answer;
};
struct AnswerQuestion {
  std::uint64_t question_id = 0;
  std::uint8_t apply_to_all = 0;
  std::uint8_t choice = 0;
};
struct Cancel {};
struct Resume {};
struct Discard {};
struct Disconnect {};
struct Shutdown {};
}  // namespace request

using SftpRequest = std::variant<request::AnswerPrompt, request::AnswerQuestion, request::Cancel, request::Resume,
                                 request::Discard, request::Disconnect, request::Shutdown>;

bool is_batch_request(const SftpRequest& r);

// What the worker loop hands a batch request to, with the client it connected.
// Nothing, Cancelled, or the failure of the batch.
using BatchRunner =
    std::function<asio::awaitable<Result<void>>(const SftpRequest&, SharedClient, const TransferControl&)>;

struct ProbeTimings {
  std::chrono::milliseconds poll{250};
  std::chrono::milliseconds spacing{5000};
  std::chrono::milliseconds reply_limit{5000};
};

struct WorkerOptions {
  BatchRunner batches;  // none: a batch request ends at once
  StartLimits limits;
  ProbeTimings probe;
};

// Runs until Shutdown, the closing of `requests`, or an event that nobody takes
// (then EventsClosed).
asio::awaitable<Result<void>> run_sftp_worker(const SftpConnectRequest& connection,
                                              base::Receiver<SftpRequest> requests, SftpEvents events,
                                              WorkerOptions options = {});

// Measures `engine`'s current client now and then; ends when an event is refused
// or at its first look after `stop` turns true.
asio::awaitable<void> run_sftp_latency_probe(SftpEvents events, std::shared_ptr<SftpEngine> engine,
                                             base::WatchReceiver<bool> stop, ProbeTimings timings = {});

}  // namespace korvane::ssh::sftp
