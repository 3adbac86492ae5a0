// The explorer's commands that open a file: the editor, the previews, the default open
// of a row, and the user's own programs.

#include <QPointer>
#include <QTimer>

#include "app/actions/action_binding.h"
#include "explorer/pane_paths.h"
#include "explorer/qt/explorer_panel.h"
#include "explorer/qt/external_open.h"
#include "explorer/qt/file_edit.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/pane_settings.h"
#include "explorer/qt/remote_link.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;

// The file a command names: its path, else the cursor's entry when that opens as a file
// (never "..", a folder or a link to one). `name` is what picks the viewer: the entry's
// name, or the last component of a link's known target.
std::optional<FileLocation> file_target(const FilePane& pane, const app::ExplorerCommand& c, std::string* name) {
  const bool remote = pane.remote();
  if (c.path) {
    if (remote && c.path->find('\0') != std::string::npos) return std::nullopt;
    if (name) *name = location_name({remote, *c.path});
    return FileLocation{remote, *c.path};
  }
  const std::optional<FileEntry> entry = pane.cursor_entry();
  if (!entry || entry->is_parent() || entry->folder_like() || pane.path().empty()) return std::nullopt;
  if (name) *name = entry->link_target ? location_name({remote, *entry->link_target}) : entry->name;
  return FileLocation{remote, join_pane_path(pane.path(), entry->name, remote)};
}

}  // namespace

void ExplorerPanel::build_file_opening() {
  FileEditHooks hooks;
  hooks.state = [this] { return state_; };
  hooks.send = [this](ssh::sftp::SftpRequest r) { return link_ && link_->send(std::move(r)); };
  hooks.show_lost = [this] { show_lost(i18n::localize("explorer.file.connection_lost").toStdString()); };
  hooks.window = [this] { return window(); };
  hooks.local_files = local_files_;
  hooks.single_pane = single_pane();
  hooks.size_format = [context = context_] { return published_size_format(context); };
  // A remote file refused or previewed can go to the local pane's folder instead: the tab's
  // local pane, or the Downloads folder that a remote Files tool keeps out of sight.
  if (kind_ != ExplorerKind::LocalFilesTool)
    hooks.download = [this](const std::string& path) {
      app::ExplorerCommand d;
      d.kind = K::DownloadPaths;
      d.side = app::PaneSide::Remote;
      d.paths = {path};
      d.target = local_->path();
      // After the refusal or preview that offered it has closed: the download's own
      // question opens only while no other dialog is up.
      QTimer::singleShot(0, this, [this, d = std::move(d)]() mutable { dispatch_command(std::move(d)); });
    };
  hooks.edit = [this](const FileLocation& l) {
    app::ExplorerCommand e;
    e.kind = K::Edit;
    e.side = l.remote ? app::PaneSide::Remote : app::PaneSide::Local;
    e.path = l.path;
    dispatch_command(std::move(e));
  };
  hooks.open_outside = [this](const FileLocation& l) { ask_open_outside(l); };
  hooks.mark_opening = [this](const FileLocation& l, bool on) {
    FilePane& pane = l.remote ? *remote_ : *local_;
    if (on) return pane.schedule_opening(location_name(l));
    pane.clear_opening();
  };
  edit_ = new FileEdit(std::move(hooks), this);
  external_ = new ExternalOpen(
      *edit_, [this] { return window(); }, this);
  // The folder shown lists the uploaded file's new size and time.
  external_->on_uploaded = [this](const std::string& remote) {
    if (!remote_->path().empty() && remote_->path() == parent_path(remote))
      navigate(*remote_, remote_->path(), NavigationKind::Reload);
  };
}

// An open of a remote file whose copy still has a save to upload brings the program back
// on that copy, so a lost connection need not be mended first.
bool ExplorerPanel::reopens_busy_copy(const app::ExplorerCommand& c) const {
  if (c.kind != K::OpenWithDefaultApp && c.kind != K::EditExternally) return false;
  if (c.side != app::PaneSide::Remote || !remote_) return false;
  const auto file = file_target(*remote_, c, nullptr);
  return file && external_->copy_is_busy(file->path);
}

bool ExplorerPanel::run_open_command(FilePane& pane, const app::ExplorerCommand& c) {
  std::string name;
  switch (c.kind) {
    case K::Edit:
    case K::OpenAsText:
      if (auto file = file_target(pane, c, &name)) edit_->start_open(*file, {OpenPurpose::Kind::Edit, {}});
      return true;
    case K::Preview:
      if (auto file = file_target(pane, c, &name))
        if (auto purpose = preview_purpose(c.path ? file->path : name)) edit_->start_open(*file, *purpose);
      return true;
    case K::Open: {
      auto file = file_target(pane, c, &name);
      if (!file) return false;  // a folder: the pane goes there
      edit_->start_open(*file, activation_purpose(name));
      return true;
    }
    case K::OpenWithDefaultApp:
      if (auto file = file_target(pane, c, &name)) external_->open(*file, std::nullopt);
      return true;
    case K::EditExternally: {
      std::optional<std::string> command;
      if (context_)
        if (const auto& editor = context_->external_editor.get()) command = editor->command;
      // No editor set: the desktop's program for the file's type.
      if (command && command->empty()) command.reset();
      if (auto file = file_target(pane, c, &name)) external_->open(*file, std::move(command));
      return true;
    }
    default: return false;
  }
}

// A double click never launches by itself: the user says so first.
void ExplorerPanel::ask_open_outside(const FileLocation& location) {
  QPointer<ExplorerPanel> self(this);
  auto* dialog = shared::open_confirm_dialog(
      i18n::localize("explorer.open_outside.title", {{"name", location_name(location)}}),
      i18n::localize("explorer.open_outside.description"), i18n::localize("explorer.command.open_with_default"),
      [self, location] {
        if (self) self->external_->open(location, std::nullopt);
      },
      window());
  dialog->setObjectName("open-outside-dialog");
  if (auto* confirm = dialog->footer()->confirm_button()) confirm->set_variant(shared::ButtonVariant::Primary);
}

}  // namespace korvane::explorer::qt
