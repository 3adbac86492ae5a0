#pragma once

// One remote explorer's SFTP worker: its own thread over the transport, the requests
// it is sent, and the messages it posts back. Messages wait in a locked queue; the
// owner is woken once when the queue turns non-empty and takes them in passes of a
// bounded size, woken again while more wait, so an idle explorer wakes nothing.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/channel.h"
#include "sftp/transport.h"
#include "ssh/sftp/requests.h"
#include "ssh/sftp/worker.h"

namespace korvane::sftp {

class MessageQueue {
 public:
  static constexpr std::size_t kPass = 128;

  // `wake` runs on the pushing thread; it must only post (the owner drains later).
  explicit MessageQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  // False once closed: the worker then stops at its next event.
  bool push(ExplorerMessage message);
  // The oldest messages, at most `kPass`; wakes the owner again while more wait.
  std::vector<ExplorerMessage> drain();
  void close();

 private:
  mutable std::mutex mutex_;
  std::deque<ExplorerMessage> items_;
  bool woken_ = false;  // a wake-up is on its way and no drain has run since
  bool closed_ = false;
  std::function<void()> wake_;
};

class ExplorerWorker {
 public:
  // Starts the thread "korvane-sftp" over `request`; the worker's messages go to
  // `queue`, which outlives the thread.
  ExplorerWorker(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, std::shared_ptr<MessageQueue> queue,
                 ssh::sftp::WorkerOptions options = {});
  // As stop() with the default wait.
  ~ExplorerWorker();
  ExplorerWorker(const ExplorerWorker&) = delete;
  ExplorerWorker& operator=(const ExplorerWorker&) = delete;

  // False once the worker has ended.
  bool send(ssh::sftp::SftpRequest request);
  // Sends Shutdown and waits up to `grace` for the thread to end on its own; past
  // that the queue closes, which ends the worker at its next event; then joins.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
  bool running() const;

 private:
  base::Sender<ssh::sftp::SftpRequest> requests_;
  std::shared_ptr<MessageQueue> queue_;
  mutable std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace korvane::sftp
