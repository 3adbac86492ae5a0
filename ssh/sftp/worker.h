#pragma once
// The SFTP worker of one explorer connection: the dispatcher that reads the
// explorer's requests, the loop that serves batch requests one at a time, and the
// latency probe. All three run on the worker's single-threaded runtime.
#include <asio/awaitable.hpp>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include "base/channel.h"
#include "base/watch.h"
#include "ssh/connection/keepalive.h"
#include "ssh/prompt.h"
#include "ssh/sftp/control.h"
#include "ssh/sftp/engine.h"
#include "ssh/sftp/requests.h"
#include "ssh/sftp/start.h"

namespace korvane::ssh::sftp {

// What the worker loop hands a batch request to, with the client it connected.
// Nothing, Cancelled, or the failure of the batch.
using BatchRunner =
    std::function<asio::awaitable<Result<void>>(const SftpRequest&, SharedClient, const TransferControl&)>;

struct ProbeTimings {
  std::chrono::milliseconds spacing{5000};
  std::chrono::milliseconds reply_limit{5000};
  // The pings are the connection's keepalive too.
  KeepaliveLimits keepalive = keepalive_limits();
};

struct WorkerOptions {
  BatchRunner batches;  // set: stands in for the transfers (tests of the loop alone)
  StartLimits limits;
  ProbeTimings probe;
  // The waits before the three reconnects of a batch.
  std::array<std::chrono::milliseconds, 3> reconnect_waits{std::chrono::seconds(1), std::chrono::seconds(3),
                                                           std::chrono::seconds(10)};
};

// Runs until Shutdown, the closing of `requests`, or an event that nobody takes
// (then EventsClosed).
asio::awaitable<Result<void>> run_sftp_worker(const SftpConnectRequest& connection,
                                              base::Receiver<SftpRequest> requests, SftpEvents events,
                                              WorkerOptions options = {});

// Measures `engine`'s current client now and then, following each change of it; ends
// when an event is refused, when `stop` turns true, or when its sender is gone.
asio::awaitable<void> run_sftp_latency_probe(SftpEvents events, std::shared_ptr<SftpEngine> engine,
                                             base::WatchReceiver<bool> stop, ProbeTimings timings = {});

}  // namespace korvane::ssh::sftp
