/*
 * Runs one SFTP worker on a thread of its own and carries its messages back through a locked
 * queue. Requests go in through a channel made in the constructor, and messages come out through a
 * sink that pushes to the queue. The thread sets ended_ when its body returns; send and running
 * look at that flag, and stop waits for it before joining.
 */
#include "sftp/explorer_worker.h"

#include <system_error>

#include "sftp/describe.h"

namespace korvane::sftp {

bool MessageQueue::push(ExplorerMessage message) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    items_.push_back(std::move(message));
    // Only a push that finds no wake-up pending sends one. The callback runs after the lock is
    // released, so it may use the queue without a deadlock.
    wake = !woken_;
    woken_ = true;
  }
  if (wake && wake_) wake_();
  return true;
}

std::vector<ExplorerMessage> MessageQueue::drain() {
  std::vector<ExplorerMessage> out;
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(items_.size(), kPass);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(std::move(items_.front()));
      items_.pop_front();
    }
    more = !items_.empty();
    // Stays set while messages remain, since the wake-up below covers them; a push in between then
    // adds none.
    woken_ = more;
  }
  if (more && wake_) wake_();
  return out;
}

void MessageQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

ExplorerWorker::ExplorerWorker(std::unique_ptr<ssh::sftp::SftpConnectRequest> request,
                               std::shared_ptr<MessageQueue> queue, ssh::sftp::WorkerOptions options)
    : queue_(std::move(queue)) {
  auto [tx, rx] = base::make_channel<ssh::sftp::SftpRequest>(base::kUnbounded);
  requests_ = std::move(tx);
  // The coroutine reads rx and options from the lambda object itself, so that object must live
  // until the coroutine ends.
  WorkerLoop loop = [rx = std::move(rx), options = std::move(options)](
                        ssh::sftp::SftpConnectRequest& r,
                        ssh::sftp::SftpEvents events) -> asio::awaitable<ssh::Result<void>> {
    co_return co_await ssh::sftp::run_sftp_worker(r, rx, std::move(events), options);
  };
  MessageSink sink = [queue = queue_](ExplorerMessage m) { return queue->push(std::move(m)); };
  try {
    // The thread uses this object's mutex_, ended_ and ended_cv_, so it must be joined before they
    // are destroyed.
    thread_ =
        std::thread([this, request = std::move(request), loop = std::move(loop), sink = std::move(sink)]() mutable {
          sftp_thread_body(std::move(request), std::move(loop), std::move(sink));
          std::lock_guard lock(mutex_);
          ended_ = true;
          ended_cv_.notify_all();
        });
  } catch (const std::system_error& e) {
    // No thread (the system is out of them): the explorer hears it as a connect that failed.
    ended_ = true;
    (void)queue_->push(message::ConnectionNotice{ssh::sftp::ConnectionNotice::Kind::ConnectFailed,
                                                 sftp_text("explorer.connection.start_failed", {{"error", e.what()}})});
  }
}

ExplorerWorker::~ExplorerWorker() {
  stop();
}

bool ExplorerWorker::send(ssh::sftp::SftpRequest request) {
  return running() && requests_.send(std::move(request));
}

bool ExplorerWorker::running() const {
  std::lock_guard lock(mutex_);
  return !ended_;
}

void ExplorerWorker::stop(std::chrono::milliseconds grace) {
  // Returns at once when the thread never started or an earlier stop has joined it.
  if (!thread_.joinable()) return;
  (void)requests_.send(ssh::sftp::request::Shutdown{});
  requests_ = {};
  {
    std::unique_lock lock(mutex_);
    if (!ended_cv_.wait_for(lock, grace, [this] { return ended_; })) {
      // The thread needs mutex_ to set ended_, so joining while holding it would never return.
      lock.unlock();
      // A worker deep in a connect: refusing its next event ends it.
      queue_->close();
    }
  }
  thread_.join();
}

}  // namespace korvane::sftp
