#include "explorer/qt/external_open.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <fstream>
#include <random>
#include <utility>

#include "explorer/qt/file_edit.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/sftp/journal.h"

namespace korvane::explorer::qt {

namespace fs = std::filesystem;

namespace {

std::string hex16() {
  std::random_device rd;
  std::uniform_int_distribution<std::uint64_t> pick;
  const std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ pick(rd);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 16; ++i) out[i] = kHex[(v >> (i * 4)) & 0xf];
  return out;
}

// A folder of ours: made here with 0700, or, for the run's folder made earlier, still
// a real folder owned by this user and closed to others.
bool own_private_folder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<fs::path>& made_run_folder() {
  static std::optional<fs::path> made;
  return made;
}

std::optional<fs::path> run_folder(std::string* error) {
  std::optional<fs::path>& made = made_run_folder();
  if (made && own_private_folder(*made)) return made;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    if (error) *error = ec.message();
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path folder = temp / ("Korvane-open-" + hex16());
    if (::mkdir(folder.c_str(), 0700) == 0) return made = folder;
    if (errno != EEXIST) break;
  }
  if (error) *error = std::strerror(errno);
  return std::nullopt;
}

std::string first_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string out(8, '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

std::optional<fs::file_time_type> modified_time(const fs::path& file) {
  std::error_code ec;
  auto t = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return t;
}

}  // namespace

std::optional<fs::path> new_copy_folder(std::string* error) {
  auto root = run_folder(error);
  if (!root) return std::nullopt;
  fs::path folder = *root / ssh::sftp::random_uuid();
  if (::mkdir(folder.c_str(), 0700) != 0) {
    if (error) *error = std::strerror(errno);
    return std::nullopt;
  }
  return folder;
}

void remove_run_copies() {
  const std::optional<fs::path> made = std::exchange(made_run_folder(), std::nullopt);
  // Anything else now at that path (a link, someone's folder) is not ours to empty.
  if (!made || !own_private_folder(*made)) return;
  // Links inside go as links: remove_all never follows one.
  std::error_code ec;
  fs::remove_all(*made, ec);
}

LaunchOutcome launch_default_program(const fs::path& file) {
  const fs::path absolute = fs::absolute(file);
  GFile* g = g_file_new_for_path(absolute.c_str());
  GFileInfo* info =
      g_file_query_info(g, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  LaunchOutcome out = LaunchOutcome::NoProgram;
  const char* type = info ? g_file_info_get_content_type(info) : nullptr;
  if (GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr) {
    GList files{g, nullptr, nullptr};
    out = g_app_info_launch(app, &files, nullptr, nullptr) ? LaunchOutcome::Launched : LaunchOutcome::Failed;
    g_object_unref(app);
  }
  if (info) g_object_unref(info);
  g_object_unref(g);
  return out;
}

LaunchOutcome launch_command(const std::string& command, const fs::path& file) {
  if (!sftp::split_command(command) || sftp::split_command(command)->empty()) return LaunchOutcome::BadCommand;
  sftp::LinuxFileSystem files;
  return files.open_local_file(fs::absolute(file), command) ? LaunchOutcome::Launched : LaunchOutcome::Failed;
}

ExternalOpen::ExternalOpen(FileEdit& edit, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent), edit_(edit), window_(std::move(window)) {
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { check_copies(); });
}

ExternalOpen::~ExternalOpen() = default;

ExternalOpen::Session* ExternalOpen::find(const fs::path& local) {
  for (auto& s : sessions_)
    if (s.local == local) return &s;
  return nullptr;
}

void ExternalOpen::tell_waiting(const Session& session) {
  const std::string name = location_name({true, session.remote});
  shared::Notification n;
  n.kind = shared::NotificationKind::Warning;
  n.message = i18n::localize("explorer.open_with.waiting", {{"name", name}});
  n.id = "external-open-" + session.local.string();
  shared::push_notification(window_(), std::move(n));
  if (on_away)
    on_away(i18n::localize("explorer.open_with.not_uploaded", {{"name", name}}),
            i18n::localize("explorer.open_with.waiting_away"));
}

void ExternalOpen::notify_failure(const std::string& title_key, const std::string& name, const QString& message) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.title = i18n::localize(title_key, {{"name", name}});
  n.message = message;
  shared::push_notification(window_(), std::move(n));
}

void ExternalOpen::launch(const fs::path& file, const std::optional<std::string>& command, const std::string& name) {
  const LaunchOutcome outcome = command ? launch_command(*command, file) : launch_default_program(file);
  switch (outcome) {
    case LaunchOutcome::Launched: return;
    case LaunchOutcome::NoProgram:
      return notify_failure("explorer.open_with.failed", name, i18n::localize("explorer.open_with.no_program"));
    case LaunchOutcome::BadCommand:
      return notify_failure("explorer.open_with.failed", name, i18n::localize("explorer.open_with.bad_command"));
    case LaunchOutcome::Failed:
      return notify_failure("explorer.open_with.failed", name, i18n::localize("explorer.open_with.program_failed"));
  }
}

void ExternalOpen::open(const FileLocation& location, std::optional<std::string> command) {
  const std::string name = location_name(location);
  if (!location.remote) return launch(location.path, command, name);
  // What the server hands over must not start as a program here.
  if (!command && runs_code(name)) {
    notify_failure("explorer.open_with.failed", name, i18n::localize("explorer.open_with.runs_code"));
    return;
  }
  if (edit_.opening(location) || !edit_.ensure_ready()) return;
  std::string error;
  auto folder = new_copy_folder(&error);
  if (!folder) return notify_failure("explorer.open_with.failed", name, QString::fromStdString(error));
  const fs::path local = *folder / safe_copy_name(name);
  QPointer<ExternalOpen> self(this);
  const bool sent =
      edit_.request_local_copy(location.path, local, [self, local, location, command, name](sftp::CopyReply r) {
        if (!self) return;
        self->edit_.mark_opening(location, false);
        if (!r) {
          std::error_code ec;
          fs::remove_all(local.parent_path(), ec);
          return self->notify_failure("explorer.open_with.failed", name, QString::fromStdString(r.error().text));
        }
        // Never executable, whatever the server's mode was.
        ::chmod(local.c_str(), 0600);
        if (!command && runs_code(name, first_bytes(local))) {
          std::error_code ec;
          fs::remove_all(local.parent_path(), ec);
          return self->notify_failure("explorer.open_with.failed", name,
                                      i18n::localize("explorer.open_with.runs_code"));
        }
        Session s;
        s.remote = location.path;
        s.local = local;
        s.remote_stamp = *r;
        s.seen = modified_time(local);
        self->sessions_.push_back(std::move(s));
        self->timer_->start();
        self->launch(local, command, name);
      });
  if (sent) edit_.mark_opening(location, true);
}

void ExternalOpen::check_copies() {
  for (auto& s : sessions_) {
    if (s.uploading || s.asking) continue;
    const auto now = modified_time(s.local);
    if (!now) continue;
    if (now != s.seen) s.waiting = true;
    if (!s.waiting || (now == s.seen && !s.retry)) continue;
    // Saves wait for the connection, which the user hears of once per wait.
    if (!edit_.connected()) {
      if (!std::exchange(s.told_waiting, true)) tell_waiting(s);
      continue;
    }
    s.retry = false;
    upload(s, false);
  }
}

void ExternalOpen::upload(Session& session, bool overwrite) {
  const auto now = modified_time(session.local);
  const std::optional<sftp::FileStamp> expected = overwrite ? std::nullopt : session.remote_stamp;
  QPointer<ExternalOpen> self(this);
  const fs::path local = session.local;
  const std::string name = location_name({true, session.remote});
  const bool sent = edit_.request_upload(local, session.remote, expected, [self, local, now, name](sftp::WriteReply r) {
    if (!self) return;
    Session* s = self->find(local);
    if (!s) return;
    s->uploading = false;
    if (r) {
      s->remote_stamp = *r;
      s->seen = now;
      s->waiting = false;
      s->told_waiting = false;
      shared::Notification n;
      n.kind = shared::NotificationKind::Success;
      n.message = i18n::localize("explorer.open_with.written", {{"name", name}});
      n.id = "external-open-" + local.string();
      shared::push_notification(self->window_(), std::move(n));
      if (self->on_uploaded) self->on_uploaded(s->remote);
      return;
    }
    using K = ssh::sftp::SaveError::Kind;
    if (r.error().kind == K::Changed) {
      s->asking = true;
      auto* dialog = shared::open_confirm_dialog(
          i18n::localize("explorer.open_with.changed_title", {{"name", name}}),
          i18n::localize("explorer.open_with.changed"), i18n::localize("editor.changed.overwrite"),
          [self, local] {
            if (!self) return;
            if (Session* again = self->find(local)) self->upload(*again, true);
          },
          self->window_());
      dialog->setObjectName("external-changed-dialog");
      if (self->on_away) self->on_away(dialog->windowTitle(), i18n::localize("explorer.open_with.changed_away"));
      QObject::connect(dialog, &QDialog::finished, self, [self, local] {
        if (!self) return;
        if (Session* again = self->find(local)) {
          again->asking = false;
          // Kept for later: the next save of the copy asks again.
          if (!again->uploading) again->seen = modified_time(local);
        }
      });
      return;
    }
    // Tried again at the next save, or the next pass once connected.
    s->seen = now;
    s->retry = r.error().kind == K::Interrupted;
    // Cut off after the file was opened for writing: the server may hold part of it.
    const QString message = s->retry ? i18n::localize("explorer.open_with.interrupted", {{"message", r.error().text}})
                                     : QString::fromStdString(r.error().text);
    self->notify_failure("explorer.open_with.write_failed", name, message);
    if (s->retry && self->on_away)
      self->on_away(i18n::localize("explorer.open_with.write_failed", {{"name", name}}), message);
  });
  session.uploading = sent;
}

std::vector<std::string> ExternalOpen::copies_not_uploaded() const {
  std::vector<std::string> out;
  for (const auto& s : sessions_)
    if (s.waiting) out.push_back(location_name({true, s.remote}));
  return out;
}

}  // namespace korvane::explorer::qt
