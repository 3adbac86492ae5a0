#include "explorer/qt/external_open.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <fstream>
#include <mutex>
#include <utility>

#include "app/startup/data_folder.h"
#include "base/digest.h"
#include "base/executor.h"
#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/sftp/journal.h"
#include "ui/dispatcher.h"

namespace korvane::explorer::qt {

namespace fs = std::filesystem;

namespace {

// A folder of ours: a real folder (not a link) owned by this user and closed to others.
bool own_private_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Removed with what is in it only when it is a real folder of this user's; links inside go
// as links (remove_all never follows one).
void remove_own_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Set once the folder has been made (and what an earlier run left in it removed) in this run.
std::optional<fs::path>& made_run_folder() {
  static std::optional<fs::path> made;
  return made;
}

// The folder is made on the background executor's threads and removed at quit on the UI's.
std::mutex& run_folder_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<fs::path> run_folder(std::string* error) {
  const std::lock_guard lock(run_folder_mutex());
  std::optional<fs::path>& made = made_run_folder();
  if (made && own_private_folder(*made)) return made;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    if (error) *error = ec.message();
    return std::nullopt;
  }
  const fs::path folder = temp / copies_folder_name(startup::resolve_data_dir());
  // The folder has the same name in every run, so its first use in a run clears what a
  // killed run left behind. Later in the run, a folder that went missing is only made again.
  if (!made) remove_own_folder(folder);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  // Anybody can work the name out, so whatever another user put there (a folder, a link
  // into theirs) must never receive our copies.
  if (!own_private_folder(folder)) {
    if (error)
      *error = i18n::localize("explorer.open_with.copies_folder_taken", {{"path", folder.string()}}).toStdString();
    return std::nullopt;
  }
  return made = folder;
}

// The notices about one file's uploads (waiting, done, failed) share an id: a newer one
// takes the place of the one still shown.
std::string upload_notice_id(const std::string& remote) {
  return "external-open-" + remote;
}

// A copy's own folder, made for a download that did not give a copy.
void remove_copy_folder_later(fs::path folder) {
  base::Executor::shared().post([folder = std::move(folder)] {
    std::error_code ec;
    fs::remove_all(folder, ec);
  });
}

std::string first_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string out(8, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

}  // namespace

std::optional<fs::path> new_copy_folder(std::string* error) {
  auto root = run_folder(error);
  if (!root) return std::nullopt;
  // A copy's folder is named by 32 hex digits.
  std::string name = ssh::sftp::random_uuid();
  std::erase(name, '-');
  fs::path folder = *root / name;
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  return folder;
}

std::string copies_folder_name(const fs::path& data_folder) {
  const std::uint64_t hash = base::fnv1a64(data_folder.string());
  std::array<unsigned char, 8> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(hash >> (56 - 8 * i));
  return "Korvane-open-" + base::hex_lower(bytes);
}

void remove_run_copies() {
  const std::lock_guard lock(run_folder_mutex());
  const std::optional<fs::path> made = std::exchange(made_run_folder(), std::nullopt);
  // Anything else now at that path (a link, someone's folder) is not ours to empty.
  if (!made || !own_private_folder(*made)) return;
  remove_own_folder(*made);
}

LaunchOutcome launch_default_program(const fs::path& file, std::string* error) {
  const fs::path absolute = fs::absolute(file);
  GFile* g = g_file_new_for_path(absolute.c_str());
  GFileInfo* info =
      g_file_query_info(g, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  LaunchOutcome out = LaunchOutcome::NoProgram;
  const char* type = info ? g_file_info_get_content_type(info) : nullptr;
  if (GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr) {
    GList files{g, nullptr, nullptr};
    GError* failed = nullptr;
    out = g_app_info_launch(app, &files, nullptr, &failed) ? LaunchOutcome::Launched : LaunchOutcome::Failed;
    if (failed) {
      if (error) *error = failed->message;
      g_error_free(failed);
    }
    g_object_unref(app);
  }
  if (info) g_object_unref(info);
  g_object_unref(g);
  return out;
}

LaunchOutcome launch_command(const std::string& command, const fs::path& file, std::string* error) {
  if (!sftp::split_command(command) || sftp::split_command(command)->empty()) return LaunchOutcome::BadCommand;
  sftp::LinuxFileSystem files;
  auto started = files.open_local_file(fs::absolute(file), command);
  if (started) return LaunchOutcome::Launched;
  if (error) *error = started.error().message;
  return LaunchOutcome::Failed;
}

std::optional<CopyStamp> stat_copy(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  CopyStamp stamp;
  stamp.size = fs::file_size(file, ec);
  if (ec) return std::nullopt;
  stamp.time = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return stamp;
}

bool ExternalOpen::Session::busy() const {
  return changed || pending || activity == Activity::Uploading || awaiting_answer || waiting_for_connection;
}

ExternalOpen::ExternalOpen(FileEdit& edit, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), edit_(edit), window_(std::move(window)) {
  // A pass starts a second after the one before has ended.
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(1000);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { start_pass(); });
}

ExternalOpen::~ExternalOpen() = default;

ExternalOpen::Session* ExternalOpen::find(const std::string& remote) {
  for (auto& s : sessions_)
    if (s.remote == remote) return &s;
  return nullptr;
}

void ExternalOpen::tell_waiting(const Session& session) {
  const std::string name = location_name({true, session.remote});
  shared::Notification n;
  n.kind = shared::NotificationKind::Warning;
  n.message = i18n::localize("explorer.open_with.waiting", {{"name", name}});
  n.id = upload_notice_id(session.remote);
  shared::push_notification(window_(), std::move(n));
  if (on_away)
    on_away(session.remote, i18n::localize("explorer.open_with.not_uploaded", {{"name", name}}),
            i18n::localize("explorer.open_with.waiting_away"));
}

void ExternalOpen::notify_failure(const std::string& title_key, const std::string& name, const QString& message,
                                  std::optional<std::string> id) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.title = i18n::localize(title_key, {{"name", name}});
  n.message = message;
  n.id = std::move(id);
  shared::push_notification(window_(), std::move(n));
}

// Off the UI thread: finding and starting a program can take its time.
void ExternalOpen::launch(const fs::path& file, const std::optional<std::string>& command, const std::string& name) {
  QPointer<ExternalOpen> self(this);
  base::Executor::shared().post([self, file, command, name] {
    std::string error;
    const LaunchOutcome outcome =
        command ? launch_command(*command, file, &error) : launch_default_program(file, &error);
    if (outcome == LaunchOutcome::Launched) return;
    ui::post_to_ui([self, outcome, error, name] {
      if (!self) return;
      QString message;
      switch (outcome) {
        case LaunchOutcome::NoProgram: message = i18n::localize("explorer.open_with.no_program"); break;
        case LaunchOutcome::BadCommand: message = i18n::localize("explorer.open_with.bad_command"); break;
        case LaunchOutcome::Launched:
        case LaunchOutcome::Failed:
          message = error.empty() ? i18n::localize("explorer.open_with.program_failed") : QString::fromStdString(error);
          break;
      }
      self->notify_failure("explorer.open_with.failed", name, message);
    });
  });
}

void ExternalOpen::open(const FileLocation& location, std::optional<std::string> command) {
  const std::string name = location_name(location);
  if (!location.remote) return launch(location.path, command, name);
  // What the server hands over must not start as a program here.
  if (!command && runs_code(name)) {
    notify_failure("explorer.open_with.failed", name, i18n::localize("explorer.open_with.runs_code"));
    return;
  }
  Session* known = find(location.path);
  // A copy with work outstanding is never replaced by a fresh fetch: the program comes
  // back on it, connected or not.
  if (known && known->busy()) return launch(known->local, command, name);
  // One fetch of a file at a time: a second open while it runs would start the program twice.
  if (!edit_.begin_opening(location)) return;
  if (!edit_.connected()) {
    edit_.end_opening(location);
    (void)edit_.ensure_ready();
    return;
  }
  if (known) {
    known->activity = Activity::Reopening;
    return fetch(location, known->local, false, command);
  }
  // The copies folder is made, and at a run's first copy emptied, off the UI thread.
  QPointer<ExternalOpen> weak(this);
  base::Executor::shared().post([weak, location, name, command] {
    std::string error;
    std::optional<fs::path> folder = new_copy_folder(&error);
    ui::post_to_ui([weak, location, name, command, folder = std::move(folder), error = std::move(error)] {
      ExternalOpen* const self = weak.data();
      if (!self) {
        if (folder) remove_copy_folder_later(*folder);
        return;
      }
      if (!folder) {
        self->edit_.end_opening(location);
        return self->notify_failure("explorer.open_with.failed", name, QString::fromStdString(error));
      }
      self->fetch(location, *folder / safe_copy_name(name), true, command);
    });
  });
}

void ExternalOpen::fetch(const FileLocation& location, const fs::path& local, bool new_folder,
                         const std::optional<std::string>& command) {
  QPointer<ExternalOpen> self(this);
  const bool sent =
      edit_.request_local_copy(location.path, local, [self, location, local, new_folder, command](sftp::CopyReply r) {
        if (self) self->fetched(location, local, new_folder, command, std::move(r));
      });
  if (sent) return;
  edit_.end_opening(location);
  if (Session* s = find(location.path)) s->activity = Activity::Idle;
  if (new_folder) remove_copy_folder_later(local.parent_path());
}

void ExternalOpen::fetched(const FileLocation& location, const fs::path& local, bool new_folder,
                           const std::optional<std::string>& command, sftp::CopyReply r) {
  edit_.end_opening(location);
  const std::string name = location_name(location);
  const auto drop = [&] {
    std::erase_if(sessions_, [&](const Session& s) { return s.remote == location.path; });
    if (new_folder) remove_copy_folder_later(local.parent_path());
  };
  if (!r) {
    drop();
    return notify_failure("explorer.open_with.failed", name, QString::fromStdString(r.error().text));
  }
  // Never executable, whatever the server's mode was.
  ::chmod(local.c_str(), 0600);
  if (!command && runs_code(name, first_bytes(local))) {
    drop();
    return notify_failure("explorer.open_with.failed", name, i18n::localize("explorer.open_with.runs_code"));
  }
  Session* s = find(location.path);
  if (!s) {
    sessions_.push_back(Session{});
    s = &sessions_.back();
    s->remote = location.path;
    s->local = local;
  }
  s->remote_stamp = *r;
  s->uploaded = stat_copy(local);
  s->changed.reset();
  s->pending.reset();
  s->pending_conflict = false;
  s->retry = false;
  s->awaiting_answer = false;
  s->activity = Activity::Idle;
  if (!timer_->isActive() && !pass_running_) timer_->start();
  launch(local, command, name);
}

// One pass: the copies are looked at off the UI thread, the sessions only on it.
void ExternalOpen::start_pass() {
  Observed listed;
  std::vector<fs::path> files;
  for (const auto& s : sessions_)
    if (s.activity == Activity::Idle && !s.awaiting_answer) {
      listed.emplace_back(s.remote, std::nullopt);
      files.push_back(s.local);
    }
  pass_running_ = true;
  QPointer<ExternalOpen> weak(this);
  base::Executor::shared().post([weak, listed = std::move(listed), files = std::move(files)]() mutable {
    for (std::size_t i = 0; i < files.size(); ++i) listed[i].second = stat_copy(files[i]);
    ui::post_to_ui([weak, listed = std::move(listed)] {
      ExternalOpen* const self = weak.data();
      if (!self) return;
      self->pass_running_ = false;
      self->check_copies(listed);
      self->timer_->start();
    });
  });
}

// A save is uploaded once the copy has stayed the same for a whole pass, so a program
// that writes in steps sends the file once it is done.
void ExternalOpen::check_copies(const Observed& observed) {
  std::vector<std::pair<std::string, CopyStamp>> ready;
  for (const auto& [remote, stamp] : observed) {
    Session* s = find(remote);
    if (!s || !stamp || s->activity != Activity::Idle || s->awaiting_answer) continue;
    if (stamp == s->uploaded) {
      s->changed.reset();
    } else if (s->pending && *s->pending == *stamp) {
      continue;  // tried already; it is not tried again unasked
    } else if (s->changed && *s->changed == *stamp) {
      ready.emplace_back(remote, *stamp);
    } else {
      s->changed = stamp;
    }
  }
  for (const auto& [remote, stamp] : ready) start_upload(remote, stamp, true);
}

void ExternalOpen::start_upload(const std::string& remote, CopyStamp stamp, bool check) {
  Session* s = find(remote);
  if (!s) return;
  // The save stays seen as changed: each pass asks again, and the first one after the
  // connection is back uploads it (with the check).
  if (!edit_.connected()) {
    if (!std::exchange(s->waiting_for_connection, true)) tell_waiting(*s);
    return;
  }
  s->activity = Activity::Uploading;
  const std::optional<sftp::FileStamp> expected = check ? std::optional(s->remote_stamp) : std::nullopt;
  QPointer<ExternalOpen> self(this);
  const bool sent = edit_.request_upload(s->local, remote, expected, [self, remote, stamp](sftp::WriteReply r) {
    if (self) self->finish_upload(remote, stamp, std::move(r));
  });
  if (!sent) s->activity = Activity::Idle;
}

void ExternalOpen::finish_upload(const std::string& remote, CopyStamp stamp, sftp::WriteReply r) {
  Session* s = find(remote);
  if (!s) return;
  s->activity = Activity::Idle;
  const std::string name = location_name({true, remote});
  if (r) {
    s->remote_stamp = *r;
    s->uploaded = stamp;
    s->changed.reset();
    s->pending.reset();
    s->retry = false;
    s->waiting_for_connection = false;
    shared::Notification n;
    n.kind = shared::NotificationKind::Success;
    n.message = i18n::localize("explorer.open_with.written", {{"name", name}});
    n.id = upload_notice_id(remote);
    shared::push_notification(window_(), std::move(n));
    if (on_uploaded) on_uploaded(remote);
    return;
  }
  s->pending = stamp;
  using K = ssh::sftp::SaveError::Kind;
  s->pending_conflict = r.error().kind == K::Changed;
  if (s->pending_conflict) return ask_overwrite(remote);
  // Cut off after the file was opened for writing: the server may hold part of it.
  s->retry = r.error().kind == K::Interrupted;
  const QString message = s->retry ? i18n::localize("explorer.open_with.interrupted", {{"message", r.error().text}})
                                   : QString::fromStdString(r.error().text);
  notify_failure("explorer.open_with.write_failed", name, message, upload_notice_id(remote));
  if (on_away) on_away(remote, i18n::localize("explorer.open_with.write_failed", {{"name", name}}), message);
}

void ExternalOpen::ask_overwrite(const std::string& remote) {
  Session* s = find(remote);
  if (!s) return;
  s->awaiting_answer = true;
  const std::string name = location_name({true, remote});
  QPointer<ExternalOpen> self(this);
  auto* dialog = shared::open_confirm_dialog(
      i18n::localize("explorer.open_with.changed_title", {{"name", name}}),
      i18n::localize("explorer.open_with.changed"), i18n::localize("editor.changed.overwrite"),
      [self, remote] {
        if (self) self->answer_changed(remote, true);
      },
      window_());
  dialog->setObjectName("external-changed-dialog");
  if (on_away) on_away(remote, dialog->windowTitle(), i18n::localize("explorer.open_with.changed_away"));
  QObject::connect(dialog, &QDialog::finished, this, [self, remote, dialog] {
    if (self && dialog->outcome() != shared::Dialog::Outcome::Confirmed) self->answer_changed(remote, false);
  });
}

// Overwrite writes the copy whatever the server holds; offline it waits like any save and
// goes with the check once connected, which asks again if the server's file still differs.
// Cancel keeps the copy back until it changes again.
void ExternalOpen::answer_changed(const std::string& remote, bool overwrite) {
  Session* s = find(remote);
  if (!s || !s->awaiting_answer) return;
  s->awaiting_answer = false;
  if (!overwrite || !s->pending || !s->pending_conflict) return;
  const CopyStamp stamp = *std::exchange(s->pending, std::nullopt);
  start_upload(remote, stamp, false);
}

void ExternalOpen::connection_back() {
  for (auto& s : sessions_)
    if (std::exchange(s.retry, false)) s.pending.reset();
}

bool ExternalOpen::copy_is_busy(const std::string& remote) const {
  for (const auto& s : sessions_)
    if (s.remote == remote) return s.busy();
  return false;
}

std::vector<std::string> ExternalOpen::copies_not_uploaded() const {
  std::vector<std::string> out;
  for (const auto& s : sessions_)
    if (s.busy()) out.push_back(location_name({true, s.remote}));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace korvane::explorer::qt
