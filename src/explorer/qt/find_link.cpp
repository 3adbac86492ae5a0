/*
 * Connects the find window to the explorer. Opening it fills a setup with callbacks that turn the
 * user's choices into remote-side commands and send them through hooks_.dispatch; in the other
 * direction, listings, a lost connection and delete outcomes are passed on to the window while
 * there is one. The callbacks capture this object, so it must outlive their use by the window.
 */
#include "explorer/qt/find_link.h"

#include <QApplication>

#include "explorer/qt/file_dialogs.h"
#include "explorer/qt/file_pane.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

// Only kind and side are set; the caller fills in the path fields its kind needs.
app::ExplorerCommand remote_command(K kind) {
  app::ExplorerCommand c;
  c.kind = kind;
  c.side = app::PaneSide::Remote;
  return c;
}

void error_in(QWidget* window, const QString& message) {
  shared::Notification n;
  n.kind = shared::NotificationKind::Error;
  n.message = message;
  shared::push_notification(window, std::move(n));
}

}  // namespace

void FindLink::open(const FilePane& remote, QWidget* explorer_window) {
  // Updated before the early return, so a reused window's actions raise the explorer it was last
  // opened from.
  explorer_window_ = explorer_window ? explorer_window->window() : nullptr;
  // An existing window is reused with the pane's current folders; the rest of its setup stays as
  // it was first built.
  if (window_) return window_->bring_back(remote.path(), remote.home());
  FindWindowSetup setup;
  setup.host_name = hooks_.host_name;
  setup.base_folder = remote.path();
  setup.home_folder = remote.home();
  setup.remembered_mask = last_masks_;
  setup.send = hooks_.send;
  const FilePane* pane = &remote;
  // The callbacks can run after the pane is destroyed; the guarded pointer then makes them answer
  // false.
  QPointer<const FilePane> watched(pane);
  setup.show_hidden = [watched] { return watched && watched->hidden_shown(); };
  // Kept here rather than in the window, so the next window built starts with the last masks.
  setup.remember_mask = [this](const std::string& masks) { last_masks_ = masks; };
  // Go to, Edit and Download bring the explorer to the front; Delete leaves it behind.
  const auto to_front = [this] {
    if (!explorer_window_) return;
    explorer_window_->raise();
    explorer_window_->activateWindow();
  };
  setup.reveal = [this, to_front](const std::string& path) {
    auto c = remote_command(K::RevealRemotePath);
    c.path = path;
    to_front();
    hooks_.dispatch(std::move(c));
  };
  // The hook is only tested, as a switch: the edit itself goes through dispatch. Without it the
  // callback stays empty, and the same holds for download below.
  if (hooks_.edit)
    setup.edit = [this, to_front](const std::string& path) {
      auto c = remote_command(K::Edit);
      c.path = path;
      to_front();
      hooks_.dispatch(std::move(c));
    };
  if (hooks_.edit) {
    setup.edit_externally = [this, to_front](const std::string& path) {
      auto c = remote_command(K::EditExternally);
      c.path = path;
      to_front();
      hooks_.dispatch(std::move(c));
    };
    setup.external_editor_set = [watched] {
      const FilePane* const files = watched.data();
      return files && files->external_editor_set();
    };
  }
  if (hooks_.download)
    setup.download = [this, to_front](const std::vector<std::string>& paths) {
      auto c = remote_command(K::DownloadPaths);
      c.paths = paths;
      // Asked for at the moment of the download, so it follows a local folder changed since the
      // window opened; without the hook the target is empty.
      c.target = hooks_.local_folder ? hooks_.local_folder() : std::string();
      to_front();
      hooks_.dispatch(std::move(c));
    };
  setup.remove = [this](const std::vector<std::string>& paths, const std::vector<std::string>& names) {
    ask_delete(paths, names);
  };
  setup.size_format = hooks_.size_format;
  setup.icon_style = hooks_.icon_style;
  window_ = new FindWindow(std::move(setup), explorer_window);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void FindLink::ask_delete(const std::vector<std::string>& paths, const std::vector<std::string>& names) {
  // An open modal dialog also ends the request silently, which keeps a second delete question from
  // stacking on the first.
  if (!window_ || paths.empty() || QApplication::activeModalWidget()) return;
  // Checked before busy, so a lost connection is the error shown when both apply.
  if (!hooks_.connected()) return error_in(window_, i18n::localize("explorer.connection.lost"));
  if (hooks_.busy()) return error_in(window_, i18n::localize("explorer.find.busy"));
  // The paths as they were when asked: a selection changed meanwhile deletes nothing else.
  (void)open_delete_dialog(window_, true, names, [this, paths] {
    // `names` only serves the question; the command carries the copied paths.
    auto c = remote_command(K::DeleteRemotePaths);
    c.paths = paths;
    hooks_.dispatch(std::move(c));
  });
}

// False when no window exists; otherwise the window decides whether the id belongs to it.
bool FindLink::take_listing(std::uint64_t id, FindReply reply) {
  return window_ && window_->handle_find_listing(id, std::move(reply));
}

void FindLink::connection_lost() {
  if (window_) window_->connection_lost();
}

void FindLink::delete_done(const std::vector<std::string>& paths, const std::optional<std::string>& error) {
  if (window_) window_->apply_delete_outcome(paths, error);
}

void FindLink::close() {
  close_find_window(window_);
}

}  // namespace korvane::explorer::qt
