/*
 * Carries explorer commands to a worker as upload and download batches, and the worker's messages
 * back to the queue, its view and the tab. Selections, drops, the chooser and the clipboard lead
 * to a confirmation dialog, whose answer returns through dispatch as StartBatch; queue_job and
 * start_next then take it to the worker. on_message takes the replies, and end_batch closes one
 * batch and starts the next. in_flight_ joins the two sides: it goes up before a batch, a resume
 * or a discard is sent, and start_next sends nothing while it is up. A change of state has to end
 * in refresh() to be seen.
 */
#include "explorer/qt/transfers.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "explorer/pane_paths.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfer_dialog.h"
#include "explorer/qt/transfer_queue.h"
#include "explorer/transfer_form.h"
#include "i18n/i18n.h"
#include "sftp/describe.h"
#include "shared/local_file_url.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/sftp/batch.h"
#include "shared/file_chooser.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;
namespace m = sftp::message;

// The sources that a pane's listing names, by full path: whether each is a folder (a
// link to a folder counts).
std::map<std::string, bool> listed_folders(const FilePane& pane) {
  // The keys are built with join_pane_path, as chosen_paths builds its own, so a selected path is
  // found again by plain comparison. A pane that has no listing gives an empty map.
  std::map<std::string, bool> out;
  if (!pane.listing()) return out;
  const PackedRows& rows = pane.listing()->rows().all();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows.is_parent(i))
      out[join_pane_path(pane.path(), std::string(rows.name(i)), pane.remote())] = rows.folder_like(i);
  return out;
}

bool local_folder(const std::string& path) {
  // With the error_code overload a missing or unreadable path counts as no folder instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);  // follows links
}

// The selected entries' full paths, else the one under the cursor.
std::vector<std::string> chosen_paths(const FilePane& pane) {
  auto paths = pane.selected_paths();
  // The parent row is dropped before the test for empty, so a selection of ".." alone falls back
  // to the cursor. With the cursor on ".." too, the result is empty.
  std::erase_if(paths, [&pane](const std::string& p) { return p == join_pane_path(pane.path(), "..", pane.remote()); });
  if (paths.empty())
    if (const std::optional<FileEntry> e = pane.cursor_entry(); e && !e->is_parent())
      paths.push_back(join_pane_path(pane.path(), e->name, pane.remote()));
  return paths;
}

// Local paths become filesystem paths and remote ones stay strings, so the two kinds convert
// opposite ends of the job. The job is copied from, not consumed: queue_job calls this as a check
// before it pushes the job, and start_next calls it again to send it.
ssh::Result<ssh::sftp::SftpRequest> batch_request(const TransferJob& job) {
  namespace r = ssh::sftp::request;
  if (job.kind == TransferKind::Upload) {
    std::vector<std::filesystem::path> sources(job.sources.begin(), job.sources.end());
    auto batch = ssh::sftp::new_upload_batch(std::move(sources), job.target);
    if (!batch) return std::unexpected(batch.error());
    return r::Upload{std::move(*batch)};
  }
  auto batch = ssh::sftp::new_download_batch(job.sources, std::filesystem::path(job.target));
  if (!batch) return std::unexpected(batch.error());
  return r::Download{std::move(*batch)};
}

}  // namespace

std::vector<std::string> clipboard_file_paths(const QMimeData& data) {
  QList<QUrl> urls = data.urls();
  if (urls.isEmpty() && data.hasFormat("x-special/gnome-copied-files")) {
    // "copy" or "cut", then one URL a line.
    const auto lines = QString::fromUtf8(data.data("x-special/gnome-copied-files")).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) urls.push_back(QUrl(lines[i].trimmed()));
  }
  std::vector<std::string> out;
  for (const auto& p : shared::local_file_paths(urls)) out.push_back(p.native());
  return out;
}

Transfers::Transfers(TransfersSetup setup, QWidget* window_of)
    : QObject(window_of), s_(std::move(setup)), owner_(window_of) {
  snapshot_timer_ = new QTimer(this);
  snapshot_timer_->setSingleShot(true);
  // An interval of 0 fires once the event loop gets round to it, so snapshots that arrive together
  // are applied as one.
  snapshot_timer_->setInterval(0);
  connect(snapshot_timer_, &QTimer::timeout, this, [this] { take_snapshot(); });
  if (s_.view) {
    s_.view->send = [this](app::ExplorerCommand c) { send_back(std::move(c)); };
    s_.view->retranslated = [this] { refresh(); };
  }
  refresh();
}

// Looked up at each call, since a widget's top-level window changes when it is moved to another
// parent.
QWidget* Transfers::window() const {
  return owner_->window();
}

std::optional<TransferIndicator> Transfers::indicator() const {
  return transfer_indicator(queue_, s_.connected && s_.connected());
}

std::optional<TransferIndicator> Transfers::tab_indicator() const {
  const auto kind = indicator();
  const bool ended = kind == TransferIndicator::Completed || kind == TransferIndicator::PartlyFailed;
  // An empty seen_group_ equals no group, so an end nobody has acknowledged shows. With group 4
  // seen, the end of group 4 is hidden and that of group 5 shows again.
  if (ended && seen_group_ == queue_.group()) return std::nullopt;
  return kind;
}

void Transfers::acknowledge_finished() {
  // An end already seen returns here too, which spares the view a needless refresh.
  if (has_unfinished() || seen_group_ == queue_.group()) return;
  seen_group_ = queue_.group();
  refresh();
}

void Transfers::send_back(app::ExplorerCommand c, std::optional<std::uint64_t> connection) {
  if (s_.dispatch) s_.dispatch(std::move(c), connection);
}

std::uint64_t Transfers::connection() const {
  return s_.connection_number ? s_.connection_number() : 0;
}

// True means the command belongs here, even if it was dropped for want of a connection, a target
// or a stopped batch. False comes from the default case alone.
bool Transfers::run_command(const app::ExplorerCommand& c) {
  const bool connected = s_.connected && s_.connected();
  switch (c.kind) {
    case K::Transfer:
      if (connected) transfer_selection(c.side);
      return true;
    case K::UploadPaths:
      if (connected && c.target) open_dialog(TransferKind::Upload, c.paths, *c.target);
      return true;
    case K::DownloadPaths:
      if (connected && c.target) open_dialog(TransferKind::Download, c.paths, *c.target);
      return true;
    case K::ChooseUpload:
      if (connected) choose_upload();
      return true;
    case K::Paste:
      if (connected) paste_upload();
      return true;
    case K::StartBatch:
      if (connected && c.target)
        queue_job({c.direction == app::TransferDirection::Upload ? TransferKind::Upload : TransferKind::Download,
                   c.paths, *c.target});
      return true;
    case K::Stop:
      // in_flight_ stays up: the batch is over when the worker says so and end_batch runs, not
      // when Cancel is sent.
      if (s_.send) (void)s_.send(ssh::sftp::request::Cancel{});
      return true;
    case K::ResumeBatch:
      // Not tied to `connected`, unlike the cases above: a stopped batch may be resumed after its
      // connection has gone. The in_flight_ test makes a second press do nothing.
      if (in_flight_ || !queue_.current_stopped()) return true;
      in_flight_ = true;
      batch_id_ = queue_.current()->id;
      if (s_.send) (void)s_.send(ssh::sftp::request::Resume{});
      refresh();
      return true;
    case K::DiscardPartial:
      if (in_flight_ || !queue_.current_stopped()) return true;
      // The id is taken while current() is still the stopped entry, before the outcome is set.
      // in_flight_ then keeps start_next from sending another batch until the worker has finished
      // the discard.
      batch_id_ = queue_.current()->id;
      queue_.set_active_outcome(transfer_outcome::Discarded{});
      in_flight_ = true;
      if (s_.send) (void)s_.send(ssh::sftp::request::Discard{});
      refresh();
      return true;
    case K::SelectBatch:
      queue_.select(c.id);
      refresh();
      return true;
    case K::ToggleBatchResults:
      queue_.toggle_results(c.id);
      refresh();
      return true;
    case K::RemoveBatch:
      // The next entry may be free to start once one is gone; start_next does nothing if a batch
      // is in flight.
      if (auto id = queue_.removable(); id && queue_.remove(*id)) start_next();
      refresh();
      return true;
    case K::ClearFinished:
      queue_.clear_finished();
      refresh();
      return true;
    case K::AnswerQuestion:
      // With question 7 pending, an answer to 6 is dropped. The question is cleared before the
      // answer goes out, so a second answer to 7 finds none and is dropped as well.
      if (!question_ || question_->id != c.id) return true;
      question_.reset();
      if (s_.send) (void)s_.send(ssh::sftp::request::AnswerQuestion{c.id, std::uint8_t(c.flag ? 1 : 0), c.answer});
      return true;
    default: return false;
  }
}

void Transfers::transfer_selection(app::PaneSide side) {
  // The side names where the files come from: Remote means a download into the folder the local
  // pane shows. Both panes must be set.
  const bool remote = side == app::PaneSide::Remote;
  FilePane& from = remote ? *s_.remote : *s_.local;
  FilePane& to = remote ? *s_.local : *s_.remote;
  open_dialog(remote ? TransferKind::Download : TransferKind::Upload, chosen_paths(from), to.path());
}

void Transfers::open_dialog(TransferKind kind, std::vector<std::string> sources, std::string proposed) {
  const bool up = kind == TransferKind::Upload;
  const auto listed = listed_folders(up ? *s_.local : *s_.remote);
  TransferDialogSetup setup;
  setup.kind = kind;
  for (const auto& path : sources) {
    const auto found = listed.find(path);
    // The listing decides first. An upload from outside the pane's folder, such as a drop, is
    // looked up on disk; a remote path that is not listed counts as a file, as nothing here can
    // ask the server.
    const bool folder = found != listed.end() ? found->second : (up && local_folder(path));
    setup.rows.push_back(path_display_name(path, !up, folder));
  }
  // Moved only now, because the loop above reads the paths.
  setup.sources = std::move(sources);
  setup.proposed = std::move(proposed);
  setup.endpoint = s_.endpoint;
  setup.another_unfinished = queue_.unfinished_count() > 0;
  QPointer<Transfers> self(this);
  // Confirmed after a reconnect, the job would go to a connection it was not offered for.
  confirm_dialog_ = open_transfer_dialog(window(), std::move(setup), [self, number = connection()](TransferJob job) {
    // The dialog can outlive this object. The job is not queued here: it goes out as a command and
    // comes back through run_command, which checks the connection again.
    if (!self) return;
    app::ExplorerCommand c;
    c.kind = K::StartBatch;
    c.direction = job.kind == TransferKind::Upload ? app::TransferDirection::Upload : app::TransferDirection::Download;
    c.paths = std::move(job.sources);
    c.target = std::move(job.target);
    self->send_back(std::move(c), number);
  });
}

void Transfers::choose_upload() {
  // The folder shown when the chooser opened, however the pane moves meanwhile.
  const std::string target = s_.remote->path();
  auto* picker = shared::new_file_chooser(window(), i18n::localize("explorer.choose_upload"));
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker->setFileMode(QFileDialog::ExistingFiles);
  QPointer<Transfers> self(this);
  connect(picker, &QFileDialog::filesSelected, this, [self, target](const QStringList& files) {
    if (!self || files.isEmpty()) return;
    app::ExplorerCommand c;
    c.kind = K::UploadPaths;
    for (const auto& f : files) c.paths.push_back(f.toStdString());
    c.target = target;
    // The chooser is still the modal window while it tells its choice, and the upload's
    // confirmation opens only once no other is: it is sent once the chooser has closed.
    QTimer::singleShot(0, self.data(), [self, c = std::move(c)]() mutable {
      if (self) self->send_back(std::move(c));
    });
  });
  // Returns at once; the choice arrives in the handler above, and a cancelled chooser emits no
  // filesSelected, so nothing is sent.
  picker->open();
}

void Transfers::paste_upload() {
  const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
  auto paths = data ? clipboard_file_paths(*data) : std::vector<std::string>{};
  if (paths.empty()) {
    shared::Notification n;
    n.kind = shared::NotificationKind::Plain;
    n.message = i18n::localize("explorer.paste.no_files");
    shared::push_notification(window(), std::move(n));
    return;
  }
  open_dialog(TransferKind::Upload, std::move(paths), s_.remote->path());
}

void Transfers::queue_job(TransferJob job) {
  // A job that cannot become a request never enters the queue; the user gets the error instead.
  if (auto checked = batch_request(job); !checked) return notify_error(sftp::describe_error(checked.error()));
  (void)queue_.push(std::move(job));
  // Started before the refresh, so the view shows the entry in the state it has reached, and
  // scrolled to last, when its row exists.
  start_next();
  refresh();
  if (s_.view) s_.view->scroll_to_end();
}

void Transfers::start_next() {
  // Goes on until a batch is with the worker, the queue has nothing to take or the connection is
  // gone. Of three entries where the first cannot be built, the first is marked not started, the
  // second is sent and raises in_flight_, and the third waits.
  while (!in_flight_ && s_.connected && s_.connected()) {
    TransferEntry* next = queue_.take_next();
    if (!next) return;
    auto request = batch_request(next->job);
    if (!request) {
      const std::string reason = sftp::describe_error(request.error());
      queue_.set_active_outcome(transfer_outcome::NotStarted{reason});
      notify_error(reason);
      continue;
    }
    // An error left from an earlier batch must not be given as the reason for this one.
    failure_.reset();
    in_flight_ = true;
    batch_id_ = next->id;
    if (!s_.send || !s_.send(std::move(*request))) {
      // The worker took nothing, so no end will come to lower the flag. The loop then tries the
      // next entry for as long as `connected` still holds.
      in_flight_ = false;
      queue_.set_active_outcome(transfer_outcome::NotStarted{i18n::localize("explorer.connection.lost").toStdString()});
    }
  }
}

void Transfers::on_message(const sftp::ExplorerMessage& message) {
  if (const auto* s = std::get_if<m::Snapshot>(&message)) {
    // Each snapshot replaces the one that waits, and a running timer is left alone: five in one
    // pass give one update, with the fifth.
    latest_ = *s;
    if (!snapshot_timer_->isActive()) snapshot_timer_->start();
  } else if (const auto* q = std::get_if<m::Question>(&message)) {
    // Brings the queue up to date before the question is stored: ask_question reads the queue's
    // direction, and take_snapshot drops a stored question when the batch is stopped or gone.
    take_snapshot();
    question_ = *q;
    ask_question();
  } else if (const auto* f = std::get_if<m::BatchFailure>(&message)) {
    // Kept as well as shown, since end_batch may need it as the entry's outcome. The batch stays
    // in flight until its end is reported.
    failure_ = f->text;
    notify_error(f->text);
  } else if (std::holds_alternative<m::BatchEnded>(message)) {
    end_batch();
  } else if (const auto* gone = std::get_if<m::FailureText>(&message)) {
    // The worker's run ended: no batch end will come.
    if (!in_flight_) return;
    failure_ = gone->text;
    end_batch();
  } else if (const auto* n = std::get_if<m::ConnectionNotice>(&message)) {
    // Does not end the batch; the text is only held in case the batch ends without any progress.
    if (in_flight_) failure_ = n->text;
    // Confirmed now, the job could only be dropped: the transfer is not offered any more.
    if (auto* const dialog = confirm_dialog_.data()) dialog->reject();
    // The refresh below closes a question already on show; one still waiting behind another dialog
    // finds nothing to ask when its turn comes.
    question_.reset();
    refresh();
  } else if (std::holds_alternative<m::Connected>(message)) {
    // Entries queued or left waiting while there was no connection start here.
    start_next();
    refresh();
  }
}

void Transfers::take_snapshot() {
  // Also called directly, ahead of the timer, which then has nothing left to do.
  snapshot_timer_->stop();
  // Returns without a refresh, so a caller that changed something else must refresh for itself, as
  // end_batch does.
  if (!latest_) return;
  auto latest = std::move(*latest_);
  latest_.reset();
  (void)queue_.apply_snapshot(std::move(latest.snapshot), std::move(latest.notice));
  // A batch that stopped or ended asks nothing any more.
  if (question_ && (!queue_.current() || queue_.current_stopped())) question_.reset();
  refresh();
}

void Transfers::end_batch() {
  // Must come first: progress still held in latest_ would otherwise leave the entry without a
  // snapshot, and the test below would mark a batch that ran as not started. The flag has to be
  // down before start_next, whose loop it blocks.
  take_snapshot();
  in_flight_ = false;
  // The destination shows what arrived.
  if (const auto* e = batch_id_ ? queue_.find(*batch_id_) : nullptr) {
    // Inside this block `refresh` is the command, not the method. An upload reloads the remote
    // pane, a download the local one; if the entry has left the queue, neither is reloaded.
    auto refresh = app::ExplorerCommand{};
    refresh.kind = K::Refresh;
    refresh.side = e->job.kind == TransferKind::Upload ? app::PaneSide::Remote : app::PaneSide::Local;
    send_back(std::move(refresh));
  }
  // The worker ended the batch without a word of progress (it could not connect, or
  // refused it): the entry would block the queue for good.
  if (auto* e = queue_.current(); e && !e->snapshot) {
    const std::string reason = failure_.value_or(i18n::localize("explorer.connection.lost").toStdString());
    queue_.set_active_outcome(transfer_outcome::NotStarted{reason});
  }
  // ResumeBatch does not clear this itself, so a text left here could be blamed for a later end.
  failure_.reset();
  start_next();
  refresh();
}

void Transfers::ask_question() {
  // Also runs when modal_wait_ ends its wait, by which time the question may have been withdrawn.
  if (!question_) return;
  if (modal_wait_.wait_for_open_dialog()) return;
  QuestionSetup setup;
  setup.item = question_->path;
  setup.cause = question_->detail;
  setup.id = question_->id;
  setup.kind = question_->kind;
  setup.direction = queue_.direction();
  QPointer<Transfers> self(this);
  auto* dialog = open_question_dialog(window(), setup,
                                      [self, id = setup.id, number = connection()](std::uint8_t answer, bool all) {
                                        // The id and the connection number were fixed when the
                                        // dialog opened, so a late answer cannot reach a newer
                                        // question or another connection.
                                        if (!self) return;
                                        app::ExplorerCommand c;
                                        c.kind = K::AnswerQuestion;
                                        c.id = id;
                                        c.answer = answer;
                                        c.flag = all;
                                        self->send_back(std::move(c), number);
                                      });
  // No dialog came up: the question stays pending and the wait is set up again.
  if (!dialog) {
    modal_wait_.wait_for_open_dialog();
    return;
  }
  // A withdrawn question closes its dialog (the dismissal's Cancel then finds no question).
  question_dialog_ = dialog;
}

void Transfers::refresh() {
  if (auto* const dialog = question_dialog_.data(); dialog && !question_) dialog->reject();
  if (s_.view)
    s_.view->show_queue(queue_, queue_buttons(queue_, in_flight_), indicator(),
                        s_.size_format ? s_.size_format() : FileSizeFormat::Kilobytes);
  // The tab's mark, and its header's reconnect button, follow the queue and what was seen.
  const auto now = tab_indicator();
  // Compared with what the tab was last told, so steady progress does not call it each time. Both
  // values are stored before the call, so a refresh made from inside it finds no change and does
  // not call again.
  if (now != shown_indicator_ || may_reconnect() != shown_may_reconnect_) {
    shown_indicator_ = now;
    shown_may_reconnect_ = may_reconnect();
    if (s_.indicator_changed) s_.indicator_changed();
  }
}

void Transfers::notify_error(const std::string& text) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.message = QString::fromStdString(text);
  shared::push_notification(window(), std::move(n));
}

}  // namespace korvane::explorer::qt
