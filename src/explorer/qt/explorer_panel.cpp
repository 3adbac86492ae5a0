#include "explorer/qt/explorer_panel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <string>
#include <utility>

#include "app/actions/action_binding.h"
#include "explorer/pane_paths.h"
#include "explorer/qt/external_open.h"
#include "explorer/qt/file_dialogs.h"
#include "explorer/qt/file_edit.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/find_link.h"
#include "explorer/qt/find_window.h"
#include "explorer/qt/pane_bookmarks.h"
#include "explorer/qt/pane_commands.h"
#include "explorer/qt/open_directory_dialog.h"
#include "explorer/qt/pane_operations.h"
#include "explorer/qt/pane_settings.h"
#include "explorer/qt/properties_dialog.h"
#include "explorer/qt/remote_link.h"
#include "explorer/qt/transfer_queue.h"
#include "explorer/qt/transfers.h"
#include "host_store/store.h"
#include "hosts/data/store_ops.h"
#include "settings/app_values.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/item_views.h"
#include "shared/notifications.h"
#include "ui/dispatcher.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::explorer::qt {

namespace {

using K = app::ExplorerCommandKind;
namespace op = ssh::sftp::operation;

const char* failure_key(app::PaneOperationKind kind) {
  switch (kind) {
    case app::PaneOperationKind::Delete: return "explorer.operation.delete_failed";
    case app::PaneOperationKind::Rename: return "explorer.operation.rename_failed";
    case app::PaneOperationKind::SetPermissions: return "explorer.operation.permissions_failed";
    case app::PaneOperationKind::Create:
    case app::PaneOperationKind::CreateFolderPath: break;
  }
  return "explorer.operation.create_failed";
}

// The names of every entry of the folder shown, hidden ones included, ".." left out.
std::vector<std::string> folder_names(const FilePane& pane) {
  std::vector<std::string> out;
  const PackedRows& rows = pane.listing()->rows().all();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!rows.is_parent(i)) out.emplace_back(rows.name(i));
  return out;
}

// The selected names, else the entry under the cursor; ".." never.
std::vector<std::string> chosen_names(const FilePane& pane) {
  auto names = pane.selected_names();
  std::erase(names, std::string(".."));
  if (names.empty())
    if (const std::optional<FileEntry> e = pane.cursor_entry(); e && e->name != "..") names.push_back(e->name);
  return names;
}

// The user's own moves, which sync browsing repeats on the other side (a GoTo only when
// it leads to an ancestor).
bool user_move(app::ExplorerCommandKind kind) {
  switch (kind) {
    case K::ParentFolder:
    case K::RootFolder:
    case K::Back:
    case K::Forward:
    case K::Open: return true;
    default: return false;
  }
}

// Commands that ask the host for something: of the remote pane, or always.
bool needs_host(const app::ExplorerCommand& c) {
  switch (c.kind) {
    case K::FindFiles:
    case K::RevealRemotePath:
    case K::DeleteRemotePaths:
    case K::Transfer:
    case K::DownloadPaths:
    case K::UploadPaths:
    case K::StartBatch:
    case K::ChooseUpload:
    case K::Paste: return true;
    case K::ParentFolder:
    case K::Refresh:
    case K::RootFolder:
    case K::HomeFolder:
    case K::Back:
    case K::Forward:
    case K::Open:
    case K::Edit:
    case K::OpenFolderOrBookmark:
    case K::Delete:
    case K::Rename:
    case K::New:
    case K::Properties:
    case K::Preview:
    case K::OpenAsText:
    case K::OpenWithDefaultApp:
    case K::EditExternally:
    case K::GoTo:
    case K::CreateMatchingFolder:
    case K::RunPaneOperation: return c.side == app::PaneSide::Remote;
    default: return false;
  }
}

// Whether `path`, as the pane resolves it, is the pane's folder or one above it.
bool path_is_ancestor(const FilePane& pane, const std::string& path) {
  const std::string resolved = resolve_pane_path(path, pane.path(), pane.home(), pane.remote());
  for (const Ancestor& a : path_ancestors(pane.path(), pane.remote()))
    if (a.path == resolved) return true;
  return false;
}

// The entries of chosen_names, as the listing has them.
std::vector<FileEntry> chosen_entries(const FilePane& pane) {
  std::vector<FileEntry> out;
  const FileRows& rows = pane.listing()->rows();
  for (const auto& name : chosen_names(pane))
    if (const auto i = rows.find_row(name)) out.push_back(rows.all().at(*i));
  return out;
}

}  // namespace

std::optional<ssh::sftp::FileOperation> pane_operation(const app::ExplorerCommand& c, const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  const bool remote = c.side == app::PaneSide::Remote;
  const auto in_folder = [&](const std::string& name) { return join_pane_path(folder, name, remote); };
  switch (c.operation) {
    case app::PaneOperationKind::Delete: {
      op::Delete d;
      for (const auto& name : c.paths) d.paths.push_back(in_folder(name));
      if (d.paths.empty()) return std::nullopt;
      return d;
    }
    case app::PaneOperationKind::Rename:
      if (!c.path || !c.target) return std::nullopt;
      return op::Rename{in_folder(*c.path), in_folder(*c.target)};
    case app::PaneOperationKind::Create:
      if (!c.path) return std::nullopt;
      if (c.entry == app::NewEntryKind::File) return op::CreateFile{in_folder(*c.path)};
      return op::CreateFolder{in_folder(*c.path)};
    case app::PaneOperationKind::CreateFolderPath:
      if (!c.path) return std::nullopt;
      return op::CreateFolderPath{in_folder(*c.path)};
    case app::PaneOperationKind::SetPermissions: {
      op::SetPermissions s;
      for (const auto& name : c.paths) s.paths.push_back(in_folder(name));
      if (s.paths.empty()) return std::nullopt;
      s.set = c.mode;
      s.clear = c.mask;
      s.recursive = c.recursive;
      s.folder_execute = c.folders_searchable;
      return s;
    }
  }
  return std::nullopt;
}

ExplorerPanel::ExplorerPanel(ExplorerSetup setup, QWidget* parent)
    : QWidget(parent),
      kind_(setup.kind),
      explorer_id_(setup.explorer_id),
      host_(std::move(setup.host)),
      local_files_(std::move(setup.local_files)),
      connect_(std::move(setup.connect)),
      options_(std::move(setup.options)),
      store_(setup.store),
      context_(setup.context) {
  ui::set_element_id(this, "explorer-" + std::to_string(explorer_id_));
  local_ = new FilePane(app::PaneSide::Local, explorer_id_, setup.local_folder, this);
  remote_ = new FilePane(app::PaneSide::Remote, explorer_id_, "", this);
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  if (kind_ == ExplorerKind::SftpTab) {
    panes_ = new QSplitter(Qt::Horizontal, this);
    ui::set_element_id(panes_, "explorer-panes");
    panes_->setChildrenCollapsible(false);
    // No fixed least width: a pane's toolbars give way down to its own least width, and a
    // split given less room than both of those together would lay one pane over the other.
    panes_->addWidget(setup.remote_first ? remote_ : local_);
    panes_->addWidget(setup.remote_first ? local_ : remote_);
    panes_->setStretchFactor(0, 1);
    panes_->setStretchFactor(1, 1);
    build_transfers(panes_, setup.context);
    // A new choice of sides in the settings applies to the tabs already open too.
    if (context_) {
      layout_observer_ = context_->sftp_pane_layout.observe(
          [this](settings::SftpPaneLayout l) { set_remote_first(l == settings::SftpPaneLayout::RemoteLeft); });
    }
  } else {
    (kind_ == ExplorerKind::LocalFilesTool ? remote_ : local_)->hide();
    FilePane* shown = kind_ == ExplorerKind::LocalFilesTool ? local_ : remote_;
    // A local tool has no transfers to offer, nor a host to keep bookmarks for.
    shown->set_embedded(true, kind_ == ExplorerKind::LocalFilesTool);
    if (kind_ == ExplorerKind::LocalFilesTool)
      root->addWidget(shown);
    else
      build_transfers(shown, setup.context);
  }
  remote_active_ = kind_ != ExplorerKind::LocalFilesTool;
  for (FilePane* pane : {local_, remote_}) pane->set_features({transfers_ != nullptr, true, true});
  build_file_opening();
  for (FilePane* pane : {local_, remote_}) {
    pane->on_event = [this, pane](PaneEvent e) {
      if (e != PaneEvent::ErrorChanged) on_pane_loaded(*pane, e == PaneEvent::LoadFailed);
      // The pane's notice is the tab's problem in the status bar.
      if (e != PaneEvent::Loaded) changed();
    };
    pane->table()->installEventFilter(this);
    pane->set_active(pane->remote() == remote_active_);
    if (setup.context) follow_app_values(*pane, *setup.context);
    if (store_ && kind_ != ExplorerKind::LocalFilesTool) follow_host_bookmarks(*pane, *store_, host_.id);
  }
  local_->set_connection(ConnectionState::Connected);
  set_state(state_);
  // A remote tool's hidden local pane is listed too: its folder is where downloads go.
  if (local_files_) navigate(*local_, setup.local_folder, NavigationKind::Navigate);
  if (kind_ == ExplorerKind::SftpTab) {
    (void)sync_.set(host_.sync_browsing);
    local_->set_sync_toggle(sync_.on());
    remote_->set_sync_toggle(sync_.on());
  }
  if (kind_ == ExplorerKind::SftpTab) {
    QPointer<ExplorerPanel> self(this);
    FindHooks hooks;
    hooks.host_name = host_.name;
    // Each reads the panel once: what it checks is what it uses.
    hooks.send = [self](ssh::sftp::request::List request) {
      ExplorerPanel* const panel = self.data();
      return panel && panel->link_ && panel->state_ == ConnectionState::Connected &&
             panel->link_->send(std::move(request));
    };
    // The find window is told when the connection goes; what it sends is for the one it has.
    hooks.dispatch = [self](app::ExplorerCommand command) {
      if (ExplorerPanel* const panel = self.data())
        panel->dispatch_command(std::move(command), panel->connection_number());
    };
    hooks.connected = [self] {
      ExplorerPanel* const panel = self.data();
      return panel && panel->state_ == ConnectionState::Connected;
    };
    hooks.busy = [self] {
      ExplorerPanel* const panel = self.data();
      return panel && panel->remote_->operation_running();
    };
    hooks.local_folder = [self] {
      ExplorerPanel* const panel = self.data();
      return panel ? panel->local_->path() : std::string();
    };
    hooks.edit = remote_->features().open_files;
    hooks.download = remote_->features().transfers;
    hooks.size_format = [context = context_] { return published_size_format(context); };
    hooks.icon_style = [context = context_] { return published_icon_style(context); };
    find_ = std::make_unique<FindLink>(std::move(hooks));
    // An open find window writes its sizes anew when the format changes.
    if (context_)
      size_observer_ = context_->file_size_format.observe([self](const auto&) {
        if (self && self->find_window()) self->find_window()->size_format_changed();
      });
    if (context_)
      icon_observer_ = context_->file_icon_style.observe([self](const auto&) {
        if (self && self->find_window()) self->find_window()->icon_style_changed();
      });
  }
  if (kind_ != ExplorerKind::LocalFilesTool && connect_)
    if (auto request = connect_()) {
      set_state(ConnectionState::Connecting);
      link_ = std::make_unique<RemoteLink>(*remote_, std::move(request), nullptr, options_);
      link_->on_message = [this](const sftp::ExplorerMessage& m) { on_message(m); };
    }
}

ExplorerPanel::~ExplorerPanel() {
  if (layout_observer_) context_->sftp_pane_layout.unobserve(*layout_observer_);
  if (size_observer_) context_->file_size_format.unobserve(*size_observer_);
  if (icon_observer_) context_->file_icon_style.unobserve(*icon_observer_);
  find_.reset();
  if (link_) link_->on_message = nullptr;
  link_.reset();
}

void ExplorerPanel::set_remote_first(bool remote_first) {
  if (!panes_ || (panes_->widget(0) == remote_) == remote_first) return;
  const QList<int> sizes = panes_->sizes();
  panes_->insertWidget(0, remote_first ? remote_ : local_);
  panes_->setSizes({sizes.value(1), sizes.value(0)});
}

QString ExplorerPanel::title() const {
  if (custom_title_) return *custom_title_;
  return QString::fromStdString(host_.name) + QStringLiteral(" \u00B7 SFTP");
}

void ExplorerPanel::set_custom_title(std::optional<QString> title) {
  if (title && title->isEmpty()) title.reset();
  custom_title_ = std::move(title);
  changed();
}

QWidget* ExplorerPanel::focus_target() const {
  if (queue_active_ && queue_view_ && queue_view_->isVisible()) return queue_view_;
  return (remote_active_ ? remote_ : local_)->table();
}

std::uint64_t ExplorerPanel::connection_number() const {
  return link_ ? link_->connection_number() : 0;
}

FilePane* ExplorerPanel::pane_of(app::PaneSide side) const {
  return side == app::PaneSide::Remote ? remote_ : local_;
}

bool ExplorerPanel::side_shown(app::PaneSide side) const {
  switch (kind_) {
    case ExplorerKind::SftpTab: return true;
    case ExplorerKind::RemoteFilesTool: return side == app::PaneSide::Remote;
    case ExplorerKind::LocalFilesTool: return side == app::PaneSide::Local;
  }
  return false;
}

void ExplorerPanel::navigate(FilePane& pane, std::string path, NavigationKind kind) {
  const bool remote = pane.remote();
  if (!remote) {
    if (!local_files_) return;
    pane.spawn_listing_load(std::move(path), kind, local_files_);
  } else {
    if (!link_ || state_ != ConnectionState::Connected) return;
    link_->navigate(std::move(path), kind);
  }
  load_kinds_[remote][pane.load_generation()] = kind;
  sync_.started_load(remote);
  if (user_move_) sync_.mark(remote);
}

void ExplorerPanel::dispatch_command(app::ExplorerCommand command, std::optional<std::uint64_t> connection) {
  app::ExplorerActionPayload payload;
  payload.tab = explorer_id_;
  payload.command = std::move(command);
  payload.value = connection;
  QWidget* from = focus_target();
  ui::dispatch_action(from ? from : this, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
}

void ExplorerPanel::run_command(const app::ExplorerCommand& c) {
  handle_command(c);
  const QWidget* focused = QApplication::focusWidget();
  if (focused && isAncestorOf(focused)) acknowledge_transfers();
}

void ExplorerPanel::acknowledge_transfers() {
  if (transfers_) transfers_->acknowledge_finished();
}

void ExplorerPanel::handle_command(const app::ExplorerCommand& c) {
  if (c.kind == K::Reconnect) return reconnect();
  if (c.kind == K::NextSection) return focus_section(c.movement == app::Movement::Up);
  // A lost connection says so when work of the host's is asked for; while it connects,
  // the commands that need it find it not ready and do nothing.
  if (link_ && state_ == ConnectionState::NotConnected && side_shown(app::PaneSide::Remote) && needs_host(c) &&
      !reopens_busy_copy(c)) {
    return show_lost(remote_->error().value_or(i18n::localize("explorer.connection.lost").toStdString()));
  }
  if (transfers_ && transfers_->run_command(c)) return;
  if (side_shown(c.side) && run_open_command(*pane_of(c.side), c)) return;
  if (c.kind == K::SetSyncBrowsing) {
    // Only a tab shows both sides to keep in step.
    if (kind_ == ExplorerKind::SftpTab) set_sync(c.on);
    return;
  }
  if (!side_shown(c.side)) return;
  FilePane& pane = *pane_of(c.side);
  const bool remote = c.side == app::PaneSide::Remote;
  // The host's side acts only while connected.
  const bool usable = !remote || state_ == ConnectionState::Connected;
  switch (c.kind) {
    case K::OtherList:
      // The key names the list it goes to.
      if (kind_ == ExplorerKind::SftpTab) pane.table()->setFocus(Qt::TabFocusReason);
      return;
    case K::AddBookmark:
    case K::RemoveBookmark:
    case K::MoveBookmark:
      if (store_ && kind_ != ExplorerKind::LocalFilesTool) (void)run_bookmark_command(*store_, host_.id, pane, c);
      return;
    case K::New:
    case K::Rename:
      if (usable) open_name_dialog(pane, c);
      return;
    case K::Delete:
      if (usable) open_delete_dialog(pane);
      return;
    case K::Properties:
      if (usable) open_properties_dialog(pane);
      return;
    case K::OpenFolderOrBookmark:
      if (usable) open_folder_dialog(pane);
      return;
    case K::RunPaneOperation:
      if (usable) run_operation(pane, c);
      return;
    case K::FindFiles:
      // Only a tab has a window to search from; its remote pane becomes the active one.
      if (!find_ || !remote || !usable) return;
      remote_->table()->setFocus(Qt::OtherFocusReason);
      find_->open(*remote_, this);
      return;
    case K::RevealRemotePath:
      // While connecting the remote pane takes the focus and loads nothing.
      if (remote && c.path && kind_ == ExplorerKind::SftpTab) reveal_remote(*c.path);
      return;
    case K::DeleteRemotePaths:
      if (remote && usable) delete_found(c.paths);
      return;
    default: break;
  }
  if (remote && !usable && c.kind != K::CopyFolderPath && c.kind != K::CopySelectedPaths) return;
  if (c.kind == K::HomeFolder) return go_home(pane);
  // A jump is repeated only when it climbs the pane's own folder tree (a path-bar part);
  // a bookmark or a typed folder elsewhere has no counterpart on the other side.
  user_move_ = c.kind == K::GoTo ? c.path && path_is_ancestor(pane, *c.path) : user_move(c.kind);
  // A link's folder has no counterpart to find by name on the other side.
  if (c.kind == K::Open && pane.cursor_entry() && pane.cursor_entry()->link_target) user_move_ = false;
  (void)run_pane_command(
      pane, c, [this](FilePane& p, std::string path, NavigationKind kind) { navigate(p, std::move(path), kind); });
  user_move_ = false;
}

void ExplorerPanel::set_sync(bool on) {
  if (!sync_.set(on)) return;
  // The host's next SFTP tab starts the way this one was left, automatic turn-offs too.
  host_.sync_browsing = on;
  if (store_) store_->update([&](hosts::HostData& d) { hosts::set_host_sync_browsing(d, host_.id, on); });
  local_->set_sync_toggle(on);
  remote_->set_sync_toggle(on);
  changed();
}

void ExplorerPanel::turn_off_sync(const QString& reason) {
  if (!sync_.on()) return;
  set_sync(false);
  shared::Notification n;
  n.kind = shared::NotificationKind::Warning;
  n.message = reason;
  shared::push_notification(window(), std::move(n));
}

void ExplorerPanel::go_home(FilePane& pane) {
  if (pane.home().empty()) return;
  if (pane.home() != pane.path()) navigate(pane, pane.home(), NavigationKind::Navigate);
  if (!sync_.on()) return;
  // Each side goes to its own home folder, which is not a relative move for the other side
  // to repeat.
  FilePane& other = *pane_of(pane.remote() ? app::PaneSide::Local : app::PaneSide::Remote);
  if (other.home().empty() || other.home() == other.path()) return;
  apply_sync_step(sync_step::Follow{other.remote(), other.home()});
}

void ExplorerPanel::on_pane_loaded(FilePane& pane, bool failed) {
  const bool remote = pane.remote();
  SyncBrowsing::Finished load;
  load.remote = remote;
  load.generation = pane.load_generation();
  auto& kinds = load_kinds_[remote];
  const auto it = kinds.find(load.generation);
  load.kind = it != kinds.end() ? it->second : NavigationKind::Reload;
  kinds.erase(kinds.begin(), kinds.upper_bound(load.generation));
  if (failed) load.error = pane.error().value_or(std::string());
  load.previous = shown_[remote];
  load.current = pane.path();
  if (!failed) shown_[remote] = pane.path();
  load.other = pane_of(remote ? app::PaneSide::Local : app::PaneSide::Remote)->path();
  load.dialog_open = QApplication::activeModalWidget() != nullptr;
  if (kind_ == ExplorerKind::SftpTab) apply_sync_step(sync_.load_finished(load));
}

void ExplorerPanel::apply_sync_step(SyncStep step) {
  if (auto* follow = std::get_if<sync_step::Follow>(&step)) {
    FilePane& other = *pane_of(follow->remote ? app::PaneSide::Remote : app::PaneSide::Local);
    const auto before = other.load_generation();
    navigate(other, follow->path, NavigationKind::Navigate);
    if (other.load_generation() != before)
      sync_.follow_started(follow->remote, follow->path, other.load_generation(), false);
    else
      turn_off_sync(i18n::localize("explorer.sync_browsing.stopped_disconnected"));
  } else if (auto* off = std::get_if<sync_step::TurnOff>(&step)) {
    turn_off_sync(off->error ? i18n::localize("explorer.sync_browsing.stopped_because", {{"error", *off->error}})
                             : i18n::localize("explorer.sync_browsing.stopped"));
  } else if (auto* ask = std::get_if<sync_step::AskCreate>(&step)) {
    ask_create_matching(ask->remote, std::move(ask->path), ask->error);
  }
}

// The other side has no such folder: made and opened on the user's word, else sync
// browsing goes off rather than leave the panes out of step.
void ExplorerPanel::ask_create_matching(bool remote, std::string path, const std::string& error) {
  const QString message =
      i18n::localize(remote ? "explorer.sync_browsing.missing_remote" : "explorer.sync_browsing.missing_local",
                     {{"path", path}, {"error", error}});
  QPointer<ExplorerPanel> self(this);
  auto* dialog = shared::open_confirm_dialog(
      i18n::localize("explorer.sync_browsing.create_title"), message, i18n::localize("explorer.sync_browsing.create"),
      [self, remote, path] {
        // A connection made again meanwhile serves as well: create_matching looks again.
        if (ExplorerPanel* const panel = self.data()) panel->create_matching(remote, path);
      },
      window());
  ui::set_element_id(dialog, "sync-create-dialog");
  if (auto* turn_off = dialog->footer()->cancel_button())
    turn_off->setText(i18n::localize("explorer.sync_browsing.turn_off"));
  if (auto* confirm = dialog->footer()->confirm_button()) confirm->set_variant(shared::ButtonVariant::Primary);
  QObject::connect(dialog, &QDialog::finished, this, [self, dialog] {
    if (self && dialog->outcome() != shared::Dialog::Outcome::Confirmed) self->set_sync(false);
  });
}

// The answer may come long after the question: the state is looked at again. One
// operation at a time on a pane, this one too.
void ExplorerPanel::create_matching(bool remote, const std::string& path) {
  if (!sync_.on()) return;
  if (remote && (state_ != ConnectionState::Connected || !link_))
    return turn_off_sync(i18n::localize("explorer.sync_browsing.stopped_disconnected"));
  FilePane& pane = *pane_of(remote ? app::PaneSide::Remote : app::PaneSide::Local);
  if (pane.operation_running() || (!remote && !local_files_))
    return turn_off_sync(i18n::localize("explorer.sync_browsing.stopped"));
  pane.set_operation_running(true);
  QPointer<ExplorerPanel> self(this);
  auto made = [self, remote, path](std::optional<std::string> failed) {
    ExplorerPanel* const panel = self.data();
    if (!panel) return;
    FilePane& target = *panel->pane_of(remote ? app::PaneSide::Remote : app::PaneSide::Local);
    target.set_operation_running(false);
    if (failed) return panel->apply_sync_step(sync_step::TurnOff{std::move(failed)});
    if (!panel->sync_.on()) return;
    panel->navigate(target, path, NavigationKind::Navigate);
    panel->sync_.follow_started(remote, path, target.load_generation(), true);
  };
  ssh::sftp::FileOperation make = op::CreateFolderPath{path};
  if (!remote) return run_local_pane_operation(pane, local_files_, std::move(make), std::move(made));
  link_->operate(std::move(make), std::move(made));
}

void ExplorerPanel::open_name_dialog(FilePane& pane, const app::ExplorerCommand& c) {
  if (pane.operation_running() || pane.path().empty()) return;
  NameDialogKind kind;
  if (c.kind == K::Rename) {
    auto names = chosen_names(pane);
    if (names.size() != 1) return;
    kind.current = names.front();
  } else {
    kind.is_file = c.entry == app::NewEntryKind::File;
  }
  const app::PaneSide side = pane.side();
  QPointer<ExplorerPanel> self(this);
  const std::uint64_t number = connection_number();
  qt::open_name_dialog(window(), kind, folder_names(pane), [self, side, kind, number](std::string name) {
    if (!self) return;
    app::ExplorerCommand run;
    run.kind = K::RunPaneOperation;
    run.side = side;
    if (kind.current) {
      run.operation = app::PaneOperationKind::Rename;
      run.path = *kind.current;
      run.target = std::move(name);
    } else {
      run.operation = app::PaneOperationKind::Create;
      run.entry = kind.is_file ? app::NewEntryKind::File : app::NewEntryKind::Folder;
      run.path = std::move(name);
    }
    self->dispatch_command(std::move(run), number);
  });
}

void ExplorerPanel::open_delete_dialog(FilePane& pane) {
  if (pane.operation_running()) return;
  auto names = chosen_names(pane);
  const app::PaneSide side = pane.side();
  QPointer<ExplorerPanel> self(this);
  std::optional<std::string> named;
  if (kind_ == ExplorerKind::SftpTab) named = pane.path();
  const std::uint64_t number = connection_number();
  qt::open_delete_dialog(
      window(), pane.remote(), names,
      [self, side, names, number, folder = pane.path()] {
        // The names are the folder's that the question showed; a pane moved on since
        // would give them to its new folder's namesakes.
        if (!self || self->pane_of(side)->path() != folder) return;
        app::ExplorerCommand run;
        run.kind = K::RunPaneOperation;
        run.side = side;
        run.operation = app::PaneOperationKind::Delete;
        run.paths = names;
        self->dispatch_command(std::move(run), number);
      },
      std::move(named));
}

void ExplorerPanel::open_properties_dialog(FilePane& pane) {
  if (pane.operation_running()) return;
  const app::PaneSide side = pane.side();
  QPointer<ExplorerPanel> self(this);
  const std::uint64_t number = connection_number();
  qt::open_properties_dialog(window(), pane.remote(), pane.path(), chosen_entries(pane),
                             [self, side, number](PermissionChange change) {
                               if (!self) return;
                               app::ExplorerCommand run;
                               run.kind = K::RunPaneOperation;
                               run.side = side;
                               run.operation = app::PaneOperationKind::SetPermissions;
                               run.paths = std::move(change.names);
                               run.mode = change.mode;
                               run.mask = change.mask;
                               run.recursive = change.recursive;
                               run.folders_searchable = change.folders_searchable;
                               self->dispatch_command(std::move(run), number);
                             });
}

void ExplorerPanel::open_folder_dialog(FilePane& pane) {
  // The pane the dialog serves is the active one.
  pane.table()->setFocus(Qt::OtherFocusReason);
  OpenDirectoryContext context;
  context.side = pane.side();
  context.current = pane.path();
  context.home = pane.home();
  if (store_ && kind_ != ExplorerKind::LocalFilesTool)
    context.bookmarks = [store = store_,
                         key = std::pair(host_.id, pane.remote() ? hosts::Side::Remote : hosts::Side::Local)] {
      const auto& all = store->data().bookmarks;
      const auto found = all.find(key);
      return found == all.end() ? std::vector<std::string>{} : found->second;
    };
  QPointer<ExplorerPanel> self(this);
  context.send = [self](app::ExplorerCommand command) {
    if (self) self->run_command(command);
  };
  qt::open_directory_dialog(window(), std::move(context));
}

void ExplorerPanel::run_operation(FilePane& pane, const app::ExplorerCommand& c) {
  if (pane.operation_running()) return;
  auto operation = pane_operation(c, pane.path());
  if (!operation) return;
  // The new or renamed item is the one under the cursor once the folder is listed again.
  if (c.operation == app::PaneOperationKind::Create && c.path) pane.set_pending_selection(*c.path);
  if (c.operation == app::PaneOperationKind::Rename && c.target) pane.set_pending_selection(*c.target);
  // A file just made is one to write in.
  std::optional<std::string> open_path;
  if (c.operation == app::PaneOperationKind::Create && c.entry == app::NewEntryKind::File && c.path)
    open_path = join_pane_path(pane.path(), *c.path, pane.remote());
  pane.set_operation_running(true);
  QPointer<ExplorerPanel> self(this);
  const QString title = i18n::localize(failure_key(c.operation));
  auto done = [self, side = pane.side(), title, open_path](std::optional<std::string> error) {
    if (!self) return;
    self->pane_of(side)->set_operation_running(false);
    if (!error) {
      if (!open_path) return;
      app::ExplorerCommand edit;
      edit.kind = K::Edit;
      edit.side = side;
      edit.path = *open_path;
      return self->dispatch_command(std::move(edit));
    }
    shared::Notification n;
    n.kind = shared::NotificationKind::Error;
    n.title = title;
    n.message = QString::fromStdString(*error);
    shared::push_notification(self->window(), std::move(n));
  };
  if (!pane.remote()) {
    if (!local_files_) return pane.set_operation_running(false);
    return run_local_pane_operation(pane, local_files_, std::move(*operation), std::move(done));
  }
  if (!link_) return pane.set_operation_running(false);
  link_->operate(std::move(*operation), std::move(done));
}

// The folder of a found entry, opened in the remote pane with the entry as its cursor.
void ExplorerPanel::reveal_remote(const std::string& path) {
  const std::string folder = parent_path(path);
  if (folder.empty() || folder == path) return;
  const std::string name = path.substr(folder.size() == 1 ? 1 : folder.size() + 1);
  remote_->table()->setFocus(Qt::OtherFocusReason);
  if (state_ != ConnectionState::Connected) return;
  remote_->set_pending_selection(name);
  navigate(*remote_, folder, NavigationKind::Navigate);
}

// Paths from the find window, deleted with all they hold once it has asked; the window
// learns the outcome. One remote operation at a time, as the pane's own.
void ExplorerPanel::delete_found(const std::vector<std::string>& paths) {
  if (paths.empty() || remote_->operation_running() || !link_) return;
  remote_->set_operation_running(true);
  QPointer<ExplorerPanel> self(this);
  link_->operate(op::Delete{paths}, [self, paths](std::optional<std::string> error) {
    ExplorerPanel* const panel = self.data();
    if (!panel) return;
    panel->remote_->set_operation_running(false);
    // An empty text: the worker went before it answered.
    if (error && error->empty()) error = i18n::localize("explorer.connection.lost").toStdString();
    if (panel->find_) panel->find_->delete_done(paths, error);
  });
}

// A Files tool follows its terminal's folder in its one pane.
void ExplorerPanel::set_following(bool on) {
  if (kind_ == ExplorerKind::SftpTab) return;
  FilePane& followed = kind_ == ExplorerKind::LocalFilesTool ? *local_ : *remote_;
  followed.set_follow_toggle(on);
  if (!on) pending_follow_.reset();
}

bool ExplorerPanel::following() const {
  const FilePane& followed = kind_ == ExplorerKind::LocalFilesTool ? *local_ : *remote_;
  return followed.follow_toggle().value_or(false);
}

void ExplorerPanel::follow_directory(std::string folder) {
  if (kind_ == ExplorerKind::SftpTab || folder.empty() || !following()) return;
  if (kind_ == ExplorerKind::LocalFilesTool) {
    if (local_->path() != folder) navigate(*local_, std::move(folder), NavigationKind::Navigate);
    return;
  }
  if (state_ != ConnectionState::Connected) {
    pending_follow_ = std::move(folder);
    return;
  }
  if (remote_->path() != folder) navigate(*remote_, std::move(folder), NavigationKind::Navigate);
}

FindWindow* ExplorerPanel::find_window() const {
  return find_ ? find_->window() : nullptr;
}

void ExplorerPanel::close_find_window() {
  if (find_) find_->close();
}

bool ExplorerPanel::may_reconnect() const {
  if (!link_ || !connect_ || state_ == ConnectionState::Connecting) return false;
  return !transfers_ || transfers_->may_reconnect();
}

void ExplorerPanel::reconnect() {
  if (!may_reconnect()) return;
  reconnect_once_lost_ = false;
  auto request = connect_();
  if (!request) return;
  restarted_ = true;
  reconnect_pending_ = true;
  shared::dismiss_notification(window(), "explorer-lost-" + std::to_string(explorer_id_));
  remote_->set_operation_running(false);
  set_state(ConnectionState::Connecting);
  latency_.reset();
  // What the old worker was asked is dropped with it.
  if (find_) find_->connection_lost();
  edit_->drop_all();
  link_->reconnect(std::move(request), options_);
  changed();
}

void ExplorerPanel::answer_prompt(std::uint64_t request, ssh::PromptAnswer answer) {
  if (link_) (void)link_->send(ssh::sftp::request::AnswerPrompt{request, std::move(answer)});
}

void ExplorerPanel::shut_down() {
  close_find_window();
  if (!link_) return;
  link_->on_message = nullptr;
  link_.reset();
  set_state(ConnectionState::NotConnected);
  latency_.reset();
  remote_->set_connection(ConnectionState::NotConnected);
}

void ExplorerPanel::build_transfers(QWidget* panes, settings::AppContext* context) {
  auto* split = new QSplitter(Qt::Vertical, this);
  ui::set_element_id(split, "explorer-sections");
  split->setChildrenCollapsible(false);
  split->addWidget(panes);
  queue_view_ = new TransferQueueView(explorer_id_, single_pane(), split);
  queue_view_->setMinimumHeight(96);
  queue_view_->setMaximumHeight(480);
  // The queue keeps its place and height, empty or not: the lists above do not move
  // under the pointer when the first job is queued or the finished ones are cleared.
  // Its list takes the focus back, where the explorer's keys reach it again.
  queue_view_->hidden_with_focus = [this] {
    queue_active_ = false;
    focus_target()->setFocus(Qt::OtherFocusReason);
  };
  // Keys go to the queue's explorer while the queue has the focus.
  queue_view_->table()->installEventFilter(this);
  for (auto* button : queue_view_->findChildren<shared::IconButton*>()) button->installEventFilter(this);
  split->addWidget(queue_view_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({600, 180});
  layout()->addWidget(split);
  TransfersSetup t;
  t.local = local_;
  t.remote = remote_;
  t.view = queue_view_;
  t.endpoint = host_.username + "@" + host_.address + ":" + std::to_string(host_.port);
  t.send = [this](ssh::sftp::SftpRequest r) { return link_ && link_->send(std::move(r)); };
  t.connected = [this] { return state_ == ConnectionState::Connected; };
  t.dispatch = [this](app::ExplorerCommand c, std::optional<std::uint64_t> connection) {
    dispatch_command(std::move(c), connection);
  };
  t.connection_number = [this] { return connection_number(); };
  t.indicator_changed = [this] { changed(); };
  t.size_format = [context] { return published_size_format(context); };
  transfers_ = new Transfers(std::move(t), this);
}

// Both panes' transfer controls follow the remote side: nothing can be sent or fetched while it connects.
void ExplorerPanel::set_state(ConnectionState state) {
  state_ = state;
  const bool ready = state != ConnectionState::Connecting;
  for (FilePane* pane : {local_, remote_}) pane->set_actions_enabled(ready);
}

void ExplorerPanel::on_message(const sftp::ExplorerMessage& message) {
  namespace m = sftp::message;
  if (transfers_) transfers_->on_message(message);
  if (std::holds_alternative<m::Connecting>(message)) {
    set_state(ConnectionState::Connecting);
    latency_.reset();
    changed();
  } else if (std::holds_alternative<m::Connected>(message)) {
    reconnect_pending_ = false;
    set_state(ConnectionState::Connected);
    external_->connection_back();
    if (auto folder = std::exchange(pending_follow_, std::nullopt)) follow_directory(std::move(*folder));
    changed();
  } else if (const auto* notice = std::get_if<m::ConnectionNotice>(&message)) {
    using Kind = ssh::sftp::ConnectionNotice::Kind;
    connect_failed_ = notice->kind == Kind::ConnectFailed || notice->kind == Kind::Failed;
    set_state(ConnectionState::NotConnected);
    latency_.reset();
    edit_->drop_all();
    remote_->set_operation_running(false);
    if (find_) find_->connection_lost();
    turn_off_sync(i18n::localize("explorer.sync_browsing.stopped_disconnected"));
    changed();
    // A reconnect that could not connect is told when it fails: nothing else would say so
    // until the next remote command. Reconnect, or tell, on the next pass, not from inside
    // the worker's message: the reconnect replaces the worker.
    const bool failed_reconnect = std::exchange(reconnect_pending_, false) && connect_failed_;
    if (std::exchange(reconnect_once_lost_, false))
      QTimer::singleShot(0, this, [this] { reconnect(); });
    else if (failed_reconnect)
      QTimer::singleShot(0, this, [this] { tell_failed_reconnect(); });
  } else if (const auto* f = std::get_if<m::FailureText>(&message)) {
    shared::Notification n;
    n.kind = shared::NotificationKind::Error;
    n.message = QString::fromStdString(f->text);
    shared::push_notification(window(), std::move(n));
  } else if (const auto* p = std::get_if<m::ConnectionPrompt>(&message)) {
    if (on_prompt) on_prompt(connection_number(), p->id, p->prompt);
  } else if (std::holds_alternative<m::LegacyAlgorithmsOffer>(message)) {
    if (on_legacy_offer) on_legacy_offer();
  } else if (const auto* listed = std::get_if<m::Listing>(&message)) {
    if (find_ && is_find_request(listed->id)) (void)find_->take_listing(listed->id, listed->result);
  } else if (const auto* reply = std::get_if<m::EditReply>(&message)) {
    edit_->take(*reply);
  } else if (const auto* l = std::get_if<m::Latency>(&message)) {
    latency_ = *l;
    changed();
  }
}

namespace {

// The worker's texts for a lost connection already ask to reconnect, as the dialog's sentence
// does after its reason: such a loss is named there in the same words the pane and the status
// bar give it, without asking twice.
std::string lost_reason(const std::string& reason) {
  const std::pair<const char*, const char*> asks_to_reconnect[] = {
      {"sftp.worker.dropped", "sftp.worker.dropped_short"},
      {"sftp.worker.not_connected", "sftp.worker.not_connected_short"}};
  for (const auto& [asks, said] : asks_to_reconnect)
    if (reason == i18n::localize(asks).toStdString()) return i18n::localize(said).toStdString();
  return reason;
}

}  // namespace

// The question of a lost connection, with the remote pane's reason, while it is still lost.
void ExplorerPanel::tell_failed_reconnect() {
  if (state_ != ConnectionState::NotConnected || !connect_failed_) return;
  show_lost(remote_->error().value_or(i18n::localize("explorer.connection.lost").toStdString()));
}

// Asked for when remote work meets a lost connection, and when a reconnect fails: the
// remote pane already shows the loss itself.
void ExplorerPanel::show_lost(const std::string& reason) {
  if (QApplication::activeModalWidget()) return;
  // A stopped batch reconnects through its Resume, and a connection on its way back needs
  // no button: only an idle, lost explorer offers Reconnect.
  const bool stopped = transfers_ && transfers_->current_stopped();
  const bool reconnecting = state_ == ConnectionState::Connecting || (transfers_ && transfers_->batch_in_flight());
  const bool offer = !stopped && !reconnecting;
  const char* key = stopped        ? "explorer.connection.lost_stopped_batch"
                    : reconnecting ? "explorer.connection.lost_reconnecting"
                                   : "explorer.connection.lost_reconnect";
  QPointer<QWidget> had = QApplication::focusWidget();
  const QString title = restarted_ && connect_failed_
                            ? i18n::localize("host.test.failed")
                            : i18n::localize("explorer.connection.lost_title", {{"name", host_.name}});
  auto* dialog = new shared::Dialog("connection-lost-dialog", title, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->set_description(i18n::localize(key, {{"reason", lost_reason(reason)}}));
  dialog->set_footer(
      shared::build_dialog_footer(offer ? "connection-lost-reconnect" : "connection-lost-ok",
                                  i18n::localize(offer ? "explorer.connection.reconnect" : "explorer.ok")));
  if (!offer) dialog->footer()->cancel_button()->hide();
  dialog->footer()->confirm_button()->set_variant(shared::ButtonVariant::Primary);
  QPointer<ExplorerPanel> self(this);
  const std::uint64_t number = connection_number();
  if (offer)
    dialog->on_confirm([self, number] {
      // A connection replaced meanwhile is not the one this notice was about.
      if (self && self->connection_number() == number) self->reconnect();
      return true;
    });
  QObject::connect(dialog, &QDialog::finished, dialog, [had] {
    if (had) had->setFocus(Qt::OtherFocusReason);
  });
  dialog->open();
}

// The lists in the order they stand, then the queue while it shows.
void ExplorerPanel::focus_section(bool back) {
  std::vector<QWidget*> sections;
  if (panes_)
    for (int i = 0; i < panes_->count(); ++i) sections.push_back(panes_->widget(i));
  else
    sections.push_back(kind_ == ExplorerKind::LocalFilesTool ? local_ : remote_);
  if (queue_view_ && queue_view_->isVisible()) sections.push_back(queue_view_);
  const QWidget* focused = QApplication::focusWidget();
  const auto at = std::find_if(sections.begin(), sections.end(),
                               [&](QWidget* w) { return w == focused || w->isAncestorOf(focused); });
  const auto n = std::ptrdiff_t(sections.size());
  const auto from = at == sections.end() ? (back ? 0 : n - 1) : at - sections.begin();
  QWidget* to = sections[std::size_t((from + (back ? n - 1 : 1)) % n)];
  if (auto* pane = dynamic_cast<FilePane*>(to)) to = pane->table();
  to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void ExplorerPanel::changed() {
  if (on_changed) on_changed();
}

bool ExplorerPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && queue_view_ && watched->isWidgetType() &&
      queue_view_->isAncestorOf(static_cast<QWidget*>(watched)))
    queue_active_ = true;
  if (event->type() == QEvent::FocusIn && transfers_ && transfers_->tab_indicator()) acknowledge_transfers();
  if (event->type() == QEvent::FocusIn && (watched == local_->table() || watched == remote_->table())) {
    queue_active_ = false;
    remote_active_ = watched == remote_->table();
    local_->set_active(!remote_active_);
    remote_->set_active(remote_active_);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane::explorer::qt
