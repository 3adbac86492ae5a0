/*
 * Connects a file pane to a worker that talks to the host on its own thread. Requests go straight
 * to the worker; its replies collect in a queue, whose wake-up posts a pass to the UI thread, and
 * there each message is turned into calls on the pane. Numbers tie replies to their causes: a
 * generation for listings, an id for operations, and a connection count that tells a replaced
 * queue from the current one.
 */
#include "explorer/qt/remote_link.h"

#include <QPointer>

#include "explorer/find_walk.h"
#include "explorer/pane_state.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/pane_problem.h"
#include "ui/dispatcher.h"

namespace korvane::explorer::qt {

// The pane is kept by reference and must outlive the link.
RemoteLink::RemoteLink(FilePane& pane, std::unique_ptr<ssh::sftp::SftpConnectRequest> request, QObject* parent,
                       ssh::sftp::WorkerOptions options)
    : QObject(parent), pane_(pane) {
  start(std::move(request), std::move(options));
}

void RemoteLink::start(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, ssh::sftp::WorkerOptions options) {
  // Raised before the queue captures it: after a reconnect the count is 2, so a pass posted under
  // 1 no longer matches and is dropped.
  ++connection_;
  QPointer<RemoteLink> self(this);
  // Runs on the worker's thread: it only posts. A pass of a queue already replaced
  // does nothing.
  auto queue = std::make_shared<sftp::MessageQueue>([self, number = connection_] {
    ui::post_to_ui([self, number] {
      if (RemoteLink* const link = self.data(); link && link->connection_ == number) link->take_pass();
    });
  });
  queue_ = std::move(queue);
  pane_.set_connection(ConnectionState::Connecting);
  worker_ = std::make_unique<sftp::ExplorerWorker>(std::move(request), queue_, std::move(options));
}

void RemoteLink::reconnect(std::unique_ptr<ssh::sftp::SftpConnectRequest> request, ssh::sftp::WorkerOptions options) {
  // The old worker is stopped before its waiting operations are ended: their replies could no
  // longer arrive, so their callbacks are run here instead of being left waiting.
  worker_->stop();
  worker_.reset();
  auto left = std::move(operations_);
  operations_.clear();
  for (auto& [id, done] : left)
    if (done) done(std::string());
  start(std::move(request), std::move(options));
}

RemoteLink::~RemoteLink() {
  worker_->stop();
}

// The generation goes out with the request and comes back with the listing. A refused request is
// reported as a failed result, so the load does not stay open.
void RemoteLink::navigate(std::string path, NavigationKind kind) {
  const std::uint64_t generation = pane_.begin_load(kind);
  if (!worker_->send(ssh::sftp::request::List{generation, std::move(path), true}))
    pane_.apply_listing_result(generation, std::unexpected(std::string()));
}

bool RemoteLink::send(ssh::sftp::SftpRequest request) {
  return worker_->send(std::move(request));
}

void RemoteLink::operate(ssh::sftp::FileOperation operation, OperationDone done) {
  const std::uint64_t id = ++next_operation_;
  // Registered before sending, so the reply finds it. If sending is refused, it is taken out again
  // and its callback run at once.
  operations_.emplace(id, std::move(done));
  if (worker_->send(ssh::sftp::request::Operate{id, std::move(operation)})) return;
  auto left = std::move(operations_.at(id));
  operations_.erase(id);
  if (left) left(std::string());
}

void RemoteLink::take_pass() {
  ++passes_;
  // One pass takes everything queued so far.
  for (auto& message : queue_->drain()) apply(message);
}

void RemoteLink::apply(sftp::ExplorerMessage& message) {
  namespace m = sftp::message;
  if (std::holds_alternative<m::Connecting>(message)) {
    pane_.set_connection(ConnectionState::Connecting);
  } else if (auto* c = std::get_if<m::Connected>(&message)) {
    pane_.set_connection(ConnectionState::Connected);
    pane_.set_home(c->home);
    // The first connection opens the home folder; a later one reloads the folder the pane already
    // shows.
    navigate(pane_.path().empty() ? c->home : pane_.path(),
             pane_.path().empty() ? NavigationKind::Navigate : NavigationKind::Reload);
  } else if (const auto* notice = std::get_if<m::ConnectionNotice>(&message)) {
    pane_.set_connection(ConnectionState::NotConnected);
    pane_.set_failure(problem::Connection{{notice->kind, notice->error}, notice->text});
  } else if (auto* l = std::get_if<m::Listing>(&message); l && !is_find_request(l->id)) {
    // A find window's listings go on to the owner; the pane's own entries are taken.
    if (l->result)
      pane_.take_listing(l->id, l->result->path, std::move(l->result->entries));
    else
      pane_.apply_listing_result(l->id, l->failure ? std::unexpected(PaneProblem(problem::Remote{*l->failure}))
                                                   : std::unexpected(PaneProblem(l->result.error())));
  } else if (auto* part = std::get_if<m::ListingPart>(&message)) {
    pane_.take_listing_part(part->id, std::move(part->entries));
  } else if (auto* o = std::get_if<m::OperationDone>(&message)) {
    // An id no longer in the map is ignored. The entry is erased before its callback runs, and the
    // pane reloads whether or not the operation failed.
    if (auto found = operations_.find(o->id); found != operations_.end()) {
      auto done = std::move(found->second);
      operations_.erase(found);
      if (!pane_.path().empty()) navigate(pane_.path(), NavigationKind::Reload);
      if (done) done(o->error);
    }
  }
  // Runs last and for every message, so the owner sees the pane already updated; a listing the
  // pane took has had its entries moved out.
  if (on_message) on_message(message);
}

}  // namespace korvane::explorer::qt
