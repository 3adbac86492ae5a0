/*
 * Runs each open as a chain: start_open() claims the file in opening_, a background job (local) or
 * a worker request (remote) reads it, and finish_open() or finish_image() gives up the claim and
 * passes the result on, or to refuse(). Remote requests, saves and copies included, share
 * pending_: wait_for() files a callback under a new id, and take() or drop_all() removes it before
 * running it, so it runs at most once. hooks_.window and hooks_.send are called untested and have
 * to be set; the other hooks may be empty.
 */
#include "explorer/qt/file_edit.h"

#include <QByteArray>
#include <QPointer>

#include "base/executor.h"
#include "explorer/formats.h"
#include "explorer/qt/file_preview.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"

namespace korvane::explorer::qt {

namespace {

using Kind = ssh::sftp::TextOpenError::Kind;
using P = OpenPurpose::Kind;

// The side is part of the key, so a local and a remote file with the same path are opened
// independently. Local paths are folded first, so spellings that fold alike count as one file;
// remote paths are compared as they stand.
std::pair<bool, std::string> opening_key(const FileLocation& l) {
  return {l.remote, l.remote ? l.path : fold_local_path(l.path)};
}

// Kind::Failed makes refuse() show an error notification with this text instead of the dialog
// about unsuitable files.
sftp::TextOpenFailure lost_open() {
  return {Kind::Failed, 0, connection_lost_text()};
}

// A local read of up to `limit` bytes, in the reply's form.
sftp::BytesReply read_local_bytes(const sftp::LocalFileSystem& files, const std::string& path, std::uint64_t limit) {
  auto read = files.read_local_text(path, limit);
  // Errors take the text-open form, so a failed image read goes through the same refuse() as a
  // failed text read.
  if (!read) return std::unexpected(sftp::to_text_open_error(read.error()));
  return std::move(read->first);
}

}  // namespace

std::string connection_lost_text() {
  return i18n::localize("explorer.file.connection_lost").toStdString();
}

FileEdit::FileEdit(FileEditHooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

FileEdit::~FileEdit() {
  // The panel goes: nobody is left to show what the waits would say.
  pending_.clear();
}

bool FileEdit::ensure_ready() {
  switch (hooks_.state ? hooks_.state() : ConnectionState::NotConnected) {
    case ConnectionState::Connected: return true;
    case ConnectionState::Connecting: {
      shared::Notification n;
      n.kind = shared::NotificationKind::Warning;
      n.message = i18n::localize("explorer.file.connecting");
      shared::push_notification(hooks_.window(), std::move(n));
      return false;
    }
    case ConnectionState::NotConnected: break;
  }
  if (hooks_.show_lost) hooks_.show_lost();
  return false;
}

bool FileEdit::connected() const {
  return hooks_.state && hooks_.state() == ConnectionState::Connected;
}

void FileEdit::mark_opening(const FileLocation& location, bool on) const {
  if (hooks_.mark_opening) hooks_.mark_opening(location, on);
}

bool FileEdit::begin_opening(const FileLocation& location) {
  // The insert is both the test and the claim: a second open of the same file gets false and
  // leaves the first one's mark alone. Each true has to be matched by end_opening(), or the file
  // stays claimed and start_open() ignores it from then on.
  if (!opening_.insert(opening_key(location)).second) return false;
  mark_opening(location, true);
  return true;
}

void FileEdit::end_opening(const FileLocation& location) {
  opening_.erase(opening_key(location));
  mark_opening(location, false);
}

// Ids count up from 1. Callers register here before they send, so even a very quick answer finds
// its waiter.
std::uint64_t FileEdit::wait_for(Waiter waiter) {
  const std::uint64_t id = ++next_request_id_;
  pending_[id] = std::move(waiter);
  return id;
}

void FileEdit::take(sftp::message::EditReply reply) {
  auto it = pending_.find(reply.id);
  if (it == pending_.end()) return;
  Waiter waiter = std::move(it->second);
  // Erased before the call because the waiter may send a new request, which changes pending_. A
  // second answer with this id then finds nothing.
  pending_.erase(it);
  waiter(std::move(reply.value));
}

void FileEdit::drop_all() {
  // The waiters run from a local map, so a request that one of them makes goes into pending_ and
  // is not ended by this loop. The clear() is there because a moved-from map has no promised
  // content.
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& [id, waiter] : waiting) waiter(std::nullopt);
}

bool FileEdit::request_text(const FileLocation& location, TextDone done) {
  if (!location.remote) {
    if (!hooks_.local_files) return false;
    QPointer<FileEdit> self(this);
    // The job holds its own share of the file system, so the read can finish after this object is
    // gone. self is tested only back on the UI thread, and the result is dropped there when it is
    // null.
    base::Executor::shared().post([self, files = hooks_.local_files, path = location.path, done = std::move(done)] {
      sftp::TextReply reply = sftp::decode_text_file(path, *files);
      ui::post_to_ui([self, done, reply = std::move(reply)]() mutable {
        if (self) done(std::move(reply));
      });
    });
    return true;
  }
  if (!ensure_ready()) return false;
  const auto id = wait_for([done](std::optional<Value> v) {
    // No value and a value of another reply type both end as the lost-connection failure, so done
    // gets an answer either way.
    auto* text = v ? std::get_if<sftp::TextReply>(&*v) : nullptr;
    done(text ? std::move(*text) : sftp::TextReply(std::unexpected(lost_open())));
  });
  (void)hooks_.send(ssh::sftp::request::OpenText{id, location.path});
  return true;
}

bool FileEdit::request_save(std::string path, std::vector<std::uint8_t> bytes, std::optional<sftp::FileStamp> expected,
                            WriteDone done) {
  if (!ensure_ready()) return false;
  const auto id = wait_for([done](std::optional<Value> v) {
    auto* written = v ? std::get_if<sftp::WriteReply>(&*v) : nullptr;
    // The file may hold part of what was sent.
    done(written ? std::move(*written)
                 : sftp::WriteReply(std::unexpected(
                       sftp::SaveFailure{ssh::sftp::SaveError::Kind::Interrupted, connection_lost_text()})));
  });
  (void)hooks_.send(ssh::sftp::request::SaveText{id, expected, std::move(path), std::move(bytes)});
  return true;
}

bool FileEdit::request_local_copy(std::string path, std::filesystem::path local, CopyDone done) {
  if (!ensure_ready()) return false;
  const auto id = wait_for([done](std::optional<Value> v) {
    auto* copy = v ? std::get_if<sftp::CopyReply>(&*v) : nullptr;
    done(copy ? std::move(*copy) : sftp::CopyReply(std::unexpected(lost_open())));
  });
  (void)hooks_.send(ssh::sftp::request::FetchLocalCopy{id, std::move(path), std::move(local)});
  return true;
}

// Ends like request_save() when the connection goes: Interrupted, since the remote file may be
// partly written.
bool FileEdit::request_upload(std::filesystem::path local, std::string path, std::optional<sftp::FileStamp> expected,
                              WriteDone done) {
  if (!ensure_ready()) return false;
  const auto id = wait_for([done](std::optional<Value> v) {
    auto* written = v ? std::get_if<sftp::WriteReply>(&*v) : nullptr;
    done(written ? std::move(*written)
                 : sftp::WriteReply(std::unexpected(
                       sftp::SaveFailure{ssh::sftp::SaveError::Kind::Interrupted, connection_lost_text()})));
  });
  (void)hooks_.send(ssh::sftp::request::UploadLocalCopy{id, std::move(local), std::move(path), expected});
  return true;
}

void FileEdit::start_open(FileLocation location, OpenPurpose purpose) {
  if (!begin_opening(location)) return;
  QPointer<FileEdit> self(this);
  if (purpose.kind != P::Image) {
    const bool sent = request_text(location, [self, location, purpose](sftp::TextReply reply) {
      if (self) self->finish_open(location, purpose, std::move(reply));
    });
    // When nothing was sent, finish_open() will not run, so the claim is given up here.
    if (!sent) end_opening(location);
    return;
  }
  auto done = [self, location, purpose](sftp::BytesReply reply) {
    if (self) self->finish_image(location, purpose, std::move(reply));
  };
  if (!location.remote) {
    // The file is already claimed, so each way out that starts no read has to end the opening,
    // here and at the connection check below.
    if (!hooks_.local_files) return end_opening(location);
    base::Executor::shared().post([self, files = hooks_.local_files, path = location.path, done] {
      auto reply = read_local_bytes(*files, path, kImagePreviewLimit);
      ui::post_to_ui([self, done, reply = std::move(reply)]() mutable {
        if (self) done(std::move(reply));
      });
    });
    return;
  }
  if (!ensure_ready()) return end_opening(location);
  const auto id = wait_for([done](std::optional<Value> v) {
    auto* bytes = v ? std::get_if<sftp::BytesReply>(&*v) : nullptr;
    done(bytes ? std::move(*bytes) : sftp::BytesReply(std::unexpected(lost_open())));
  });
  (void)hooks_.send(ssh::sftp::request::ReadFile{id, kImagePreviewLimit, location.path});
}

void FileEdit::finish_open(const FileLocation& location, OpenPurpose purpose, sftp::TextReply text) {
  // The claim ends before the outcome is looked at, so success, refusal and error all leave the
  // file free to be opened again.
  end_opening(location);
  if (!text) return refuse(location, purpose, text.error());
  auto shared = std::make_shared<const sftp::OpenedLocalText>(std::move(*text));
  if (purpose.editor()) {
    if (on_open_editor) on_open_editor(location, std::move(shared));
    return;
  }
  PreviewActions actions;
  if (hooks_.size_format) actions.size_format = hooks_.size_format();
  // The actions hold copies of the hook and the path, not this, so they stay usable if the preview
  // outlives the FileEdit.
  if (location.remote && hooks_.download) actions.download = [d = hooks_.download, p = location.path] { d(p); };
  if (hooks_.edit) actions.edit = [e = hooks_.edit, location] { e(location); };
  open_markdown_preview(location_name(location), shared->stamp.size, QString::fromStdString(shared->text),
                        std::move(actions), hooks_.window());
}

void FileEdit::finish_image(const FileLocation& location, OpenPurpose purpose, sftp::BytesReply bytes) {
  end_opening(location);
  if (!bytes) return refuse(location, purpose, bytes.error());
  PreviewActions actions;
  if (hooks_.size_format) actions.size_format = hooks_.size_format();
  if (location.remote && hooks_.download) actions.download = [d = hooks_.download, p = location.path] { d(p); };
  const auto size = bytes->size();
  // This constructor copies the bytes, so the picture does not depend on the reply, which ends
  // with this method.
  QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
  open_image_preview(location_name(location), size, std::move(data), image_format_name(purpose.format),
                     std::move(actions), hooks_.window());
}

void FileEdit::refuse(const FileLocation& location, OpenPurpose purpose, const sftp::TextOpenFailure& failure) {
  const std::string name = location_name(location);
  // The default open of a file the editor cannot take goes to the user's programs, but
  // only after asking (open_outside asks); a remote file too large is only downloaded.
  const bool outside = purpose.kind == P::Open &&
                       ((location.remote && failure.kind == Kind::NotText && !hooks_.single_pane) ||
                        (!location.remote && (failure.kind == Kind::NotText || failure.kind == Kind::TooLarge)));
  // With purpose Open, a remote file that is not text goes outside unless single_pane is set,
  // while one that is too large falls through to the dialog; a local file goes outside in both
  // cases. Without an open_outside hook they all end in the dialog.
  if (outside && hooks_.open_outside) return hooks_.open_outside(location);
  if (failure.kind == Kind::Failed) {
    shared::Notification n;
    n.kind = shared::NotificationKind::Error;
    n.title = i18n::localize("explorer.file.open_failed", {{"name", name}});
    n.message = QString::fromStdString(failure.text);
    shared::push_notification(hooks_.window(), std::move(n));
    return;
  }
  const bool editor = purpose.editor();
  QString reason;
  if (failure.kind == Kind::NotFile) {
    reason = i18n::localize("explorer.file.not_file");
  } else if (failure.kind == Kind::NotText) {
    reason = i18n::localize("explorer.file.not_text");
  } else {
    // Whatever kind is left is worded as too large. The limit quoted follows the purpose: image
    // reads are capped at kImagePreviewLimit, and the rest quote kTextOpenLimit.
    const auto limit = purpose.kind == P::Image ? kImagePreviewLimit : kTextOpenLimit;
    reason = i18n::localize(editor ? "explorer.file.too_large_for_editor" : "explorer.file.too_large_for_preview",
                            {{"size", format_size(failure.size)}, {"limit", format_size(limit)}});
  }
  const QString title =
      i18n::localize(editor ? "explorer.file.edit_refused" : "explorer.file.preview_refused", {{"name", name}});
  const bool offer = location.remote && hooks_.download;
  const QString message =
      offer ? i18n::localize("explorer.file.download_instead", {{"reason", reason.toStdString()}}) : reason;
  auto* dialog = new shared::Dialog("open-refused-dialog", title, hooks_.window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->set_description(message);
  dialog->set_footer(shared::build_dialog_footer(offer ? "open-refused-download" : "open-refused-ok",
                                                 i18n::localize(offer ? "explorer.file.download" : "explorer.ok")));
  // Without a download to offer, the confirm button only acknowledges the message, so there is
  // nothing to cancel.
  if (!offer) dialog->footer()->cancel_button()->hide();
  if (auto* confirm = dialog->footer()->confirm_button()) confirm->set_variant(shared::ButtonVariant::Primary);
  if (offer)
    dialog->on_confirm([d = hooks_.download, p = location.path] {
      d(p);
      return true;
    });
  dialog->open();
}

}  // namespace korvane::explorer::qt
