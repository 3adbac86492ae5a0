#pragma once

// The remote pane's end of its explorer's worker: loads become listing requests
// numbered by the pane's load generation, the worker's messages are taken on the UI
// thread a pass at a time (posted, never polled), and connection changes reach the
// pane. What the pane itself has no use for goes on to the owner.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "explorer/history.h"
#include "explorer/qt/pane_operations.h"
#include "sftp/explorer_worker.h"

namespace korvane::explorer::qt {

class FilePane;

class RemoteLink : public QObject {
 public:
  // Starts the worker at once; the pane must outlive the link.
  RemoteLink(FilePane& pane, std::unique_ptr<ssh::sftp::SftpConnectRequest> request, QObject* parent = nullptr,
             ssh::sftp::WorkerOptions options = {});
  // Stops the worker and joins its thread.
  ~RemoteLink() override;

  void navigate(std::string path, NavigationKind kind);
  // A new connection over a new worker once the old one is stopped: what the old one
  // had not yet delivered is dropped, and its operations answer with an empty error.
  // The pane lists its folder again once connected.
  void reconnect(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, ssh::sftp::WorkerOptions options = {});
  // Taken from a counter at each start: questions of an older connection are stale.
  std::uint64_t connection_number() const { return connection_; }
  // False once the worker has ended.
  bool send(ssh::sftp::SftpRequest request);
  // A file operation on the host; the pane lists its folder again when it is done. A
  // worker that has ended answers with an empty error text.
  void operate(ssh::sftp::FileOperation operation, OperationDone done);

  // Every message after the pane has taken its part (a listing of the pane's comes without
  // its entries); prompts and questions need an answer.
  std::function<void(const sftp::ExplorerMessage&)> on_message;

 private:
  friend struct RemoteLinkWatch;  // the tests' look at its passes (testing/)
  void start(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, ssh::sftp::WorkerOptions options);
  void take_pass();
  void apply(sftp::ExplorerMessage& message);

  FilePane& pane_;
  std::shared_ptr<sftp::MessageQueue> queue_;
  std::unique_ptr<sftp::ExplorerWorker> worker_;
  std::uint64_t passes_ = 0;
  std::uint64_t connection_ = 0;
  std::uint64_t next_operation_ = 0;
  std::map<std::uint64_t, OperationDone> operations_;
};

}  // namespace korvane::explorer::qt
