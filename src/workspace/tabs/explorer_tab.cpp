/*
 * Puts one explorer widget behind the interface the workspace uses, and builds the dock tab's
 * header and menu for it. Calls from the workspace go down to the view, and the view's callbacks
 * come back up as tab events and change notices. Buttons and menu entries do not act on the view
 * themselves: they dispatch actions carrying the explorer's id, and explorer commands reach the
 * view again through run_explorer_action. The header is a snapshot of the view's state at the time
 * it is built, so a change notice has to lead to a rebuild before the tab shows anything new.
 */
#include "workspace/tabs/explorer_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "explorer/pane_paths.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfer_dialog.h"
#include "explorer/qt/transfers.h"
#include "explorer/transfer_texts.h"
#include "host_store/store.h"
#include "hosts/model/address.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/host_mark.h"
#include "shared/icon.h"
#include "shared/kit_style.h"
#include "shared/state_icon.h"
#include "shared/menu.h"
#include "shared/tabs.h"
#include "terminal/translate.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "app/actions/tab_menu.h"

namespace korvane::workspace {

namespace {

// Keeps the element ids of several explorers apart: "explorer-tab" with id 7 gives
// "explorer-tab-7".
std::string with_id(std::string_view name, std::uint64_t id) {
  return std::string(name) + "-" + std::to_string(id);
}

// NotConnected leaves the switch and shares the final return, so an explorer that has not
// connected yet shows the same mark as one whose connection ended.
shared::TabStatus tab_status(explorer::ConnectionState state) {
  switch (state) {
    case explorer::ConnectionState::Connecting: return shared::TabStatus::Connecting;
    case explorer::ConnectionState::Connected: return shared::TabStatus::Connected;
    case explorer::ConnectionState::NotConnected: break;
  }
  return shared::TabStatus::Ended;
}

// The comparison is case-sensitive and covers just these three endings; preview_target takes
// whatever does not match for an image.
bool markdown(std::string_view path) {
  for (std::string_view ext : {".md", ".markdown", ".MD"})
    if (path.ends_with(ext)) return true;
  return false;
}

}  // namespace

ExplorerTab::ExplorerTab(explorer::qt::ExplorerSetup setup, std::shared_ptr<ssh::TypedSecretCache> typed,
                         const host::HostStore* store, QWidget* parent)
    : ExplorerPanel(parent), typed_(std::move(typed)), store_(store) {
  // Reads the id out of `setup` before the view's construction below moves `setup` away.
  ui::set_element_id(this, with_id("explorer-tab-panel", setup.explorer_id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  view_ = new explorer::qt::ExplorerPanel(std::move(setup), this);
  column->addWidget(view_);
  // The outer callbacks are looked up when an event arrives, not here: the workspace sets them
  // after construction and clears them again when it lets the explorer go.
  view_->on_prompt = [this](std::uint64_t connection, std::uint64_t request, const ssh::ConnectionPrompt& prompt) {
    if (on_tab_event) on_tab_event(explorer_event::Question{connection, request, prompt});
  };
  view_->on_changed = [this] {
    // The connection event goes first, so questions of an earlier connection are withdrawn before
    // the header is drawn again.
    if (on_tab_event) on_tab_event(explorer_event::ConnectionChanged{});
    if (on_tab_changed) on_tab_changed();
  };
  view_->on_legacy_offer = [this] {
    if (on_legacy_offer) on_legacy_offer();
  };
  // Focus given to the tab as a whole lands on the widget that takes the explorer's keyboard
  // input.
  setFocusProxy(view_->focus_target());
}

hosts::Id ExplorerTab::host_id() const {
  return view_->host().id;
}

QString ExplorerTab::tab_title() const {
  return view_->title();
}

QWidget* ExplorerTab::focus_target() {
  return view_->focus_target();
}

std::uint64_t ExplorerTab::connection_number() const {
  return view_->connection_number();
}

ExplorerConnection ExplorerTab::connection_state() const {
  switch (view_->connection_state()) {
    case explorer::ConnectionState::Connecting: return ExplorerConnection::Connecting;
    case explorer::ConnectionState::Connected: return ExplorerConnection::Connected;
    case explorer::ConnectionState::NotConnected: break;
  }
  return ExplorerConnection::NotConnected;
}

// The view's layout decides: an explorer with a single pane is one of the Files tool.
bool ExplorerTab::files_tool() const {
  return view_->single_pane();
}

bool ExplorerTab::sync_browsing() const {
  return view_->sync_browsing();
}

std::optional<QString> ExplorerTab::status_problem() const {
  // The order of this list is the priority: an error on the remote pane hides one on the local
  // pane.
  for (const explorer::qt::FilePane* pane : {&view_->remote_pane(), &view_->local_pane()})
    if (const auto& error = pane->error()) return QString::fromStdString(*error);
  return std::nullopt;
}

// An explicit path is taken as given, without a look at the pane, so the checks for a folder or
// ".." apply just to the entry under the cursor. The side decides both which pane is read and
// whether the path counts as remote.
std::optional<FileTarget> ExplorerTab::action_target(app::PaneSide side, const std::optional<std::string>& path) const {
  const bool remote = side == app::PaneSide::Remote;
  if (path) return FileTarget{remote, *path};
  const auto& pane = remote ? view_->remote_pane() : view_->local_pane();
  const std::optional<explorer::FileEntry> entry = pane.cursor_entry();
  if (!entry || entry->is_parent() || entry->folder_like()) return std::nullopt;
  return FileTarget{remote, explorer::join_pane_path(pane.path(), entry->name, remote)};
}

// Inherits the rules of action_target and adds the kind. Image is the fallback and not the result
// of a check, so "notes.md" gives Markdown while "data.bin" gives Image.
std::optional<PreviewTarget> ExplorerTab::preview_target(app::PaneSide side,
                                                         const std::optional<std::string>& path) const {
  auto file = action_target(side, path);
  if (!file) return std::nullopt;
  return PreviewTarget{*file, markdown(file->path) ? PreviewKind::Markdown : PreviewKind::Image};
}

void ExplorerTab::run_explorer_action(const app::ExplorerCommand& command) {
  view_->run_command(command);
}

void ExplorerTab::answer_question(std::uint64_t request, ssh::PromptAnswer answer) {
  view_->answer_prompt(request, std::move(answer));
}

void ExplorerTab::shut_down() {
  view_->shut_down();
}

// The view may have no transfer queue at all, which counts as nothing unfinished.
bool ExplorerTab::has_unfinished_transfers() const {
  auto* transfers = view_->transfers();
  return transfers && transfers->has_unfinished();
}

// False means nothing holds up the close: no dialog was opened, `after_stop` was dropped, and the
// caller goes on closing by itself. True means the dialog is open and the caller must leave the
// tab alone, since the close follows from the dialog's callback.
bool ExplorerTab::ask_before_close(const std::optional<std::string>& detail, std::function<void()> after_stop) {
  auto* transfers = view_->transfers();
  if (!transfers || !transfers->has_unfinished()) return false;
  const std::uint64_t id = view_->explorer_id();
  // Taken when the question is asked, not when it is answered. Explorers::handle compares it with
  // the current number, so a Close confirmed for connection 3 is ignored if the explorer has moved
  // on to connection 4.
  const std::uint64_t connection = view_->connection_number();
  QPointer<ExplorerTab> self(this);
  (void)explorer::qt::open_close_transfer_dialog(
      window(), transfers->queue().direction(), detail, [self, id, connection, after_stop = std::move(after_stop)] {
        // The dialog belongs to the window and can outlast the tab; then there is nothing left to
        // close, and `after_stop` does not run either.
        if (!self) return;
        app::ExplorerCommand close;
        close.kind = app::ExplorerCommandKind::Close;
        app::ExplorerActionPayload payload{id, close, connection};
        ui::dispatch_action(self, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
        if (after_stop) after_stop();
      });
  return true;
}

// Null unless the explorer is connected and a measurement exists. There are two levels of "none":
// no latency at all means nothing was measured yet, while a latency without a round trip is a
// measurement that timed out and still gets a label.
shared::LatencyLabel* ExplorerTab::build_latency(QWidget* parent) const {
  const auto& latency = view_->latency();
  if (view_->connection_state() != explorer::ConnectionState::Connected || !latency) return nullptr;
  shared::LatencySample sample;
  if (const auto& round_trip = latency->round_trip) {
    // Clamped at zero because a negative count would turn into a huge number in the unsigned
    // fields. A round trip of 1,250,000,000 ns splits into 1 second and 250,000,000 nanoseconds.
    const auto ns = std::max<std::int64_t>(0, round_trip->count());
    sample.seconds = std::uint64_t(ns / 1'000'000'000);
    sample.nanos = std::uint32_t(ns % 1'000'000'000);
  } else {
    // A real remainder stays below 1,000,000,000, so this value cannot be mistaken for a measured
    // one.
    sample.nanos = 0xFFFFFFFFu;  // timed out
  }
  auto* label = new shared::LatencyLabel(with_id("sftp-latency", view_->explorer_id()), parent);
  label->set_sample(sample, QString::fromStdString(terminal::latency_text(latency->round_trip)));
  return label;
}

QWidget* ExplorerTab::build_header_buttons(QWidget* parent) {
  const auto kind = view_->kind();
  // Callers must expect null here; build_tab_title adds the buttons to its row just when there are
  // some.
  if (kind == explorer::qt::ExplorerKind::LocalFilesTool) return nullptr;
  const std::uint64_t id = view_->explorer_id();
  // The sidebar's buttons may outlive the explorer until the sidebar is drawn again.
  QPointer<ExplorerTab> self(this);
  auto* buttons = new QWidget(parent);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(shared::kit_style().px(0.25));
  if (kind == explorer::qt::ExplorerKind::RemoteFilesTool) {
    auto* open = new shared::Button("open-sftp", QStringLiteral("SFTP"), shared::ButtonVariant::Ghost, buttons);
    open->set_size(shared::ButtonSize::Small);
    open->set_icon("icons/folder-tree.svg");
    open->setToolTip(i18n::localize("explorer.tab.open_sftp_tip"));
    open->setAccessibleDescription(open->toolTip());
    open->on_click([self, id] {
      if (self)
        ui::dispatch_action(self,
                            ui::ActionValue(app::make_action(app::ActionId::OpenSftpFromExplorer, app::RecordId{id})));
    });
    row->addWidget(open);
  }
  auto* reconnect = new shared::IconButton("reconnect-sftp", "icons/refresh-cw.svg",
                                           i18n::localize("explorer.connection.reconnect"), buttons);
  // Holds the state at build time; it follows the view once the header is rebuilt.
  reconnect->setEnabled(view_->may_reconnect());
  reconnect->on_click([self, id] {
    if (!self) return;
    app::ExplorerCommand command;
    command.kind = app::ExplorerCommandKind::Reconnect;
    // No connection number goes along, so the command is not dropped as stale: a reconnect is
    // meant for whatever connection the explorer has by then.
    app::ExplorerActionPayload payload{id, std::move(command), std::nullopt};
    ui::dispatch_action(self, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
  });
  row->addWidget(reconnect);
  return buttons;
}

// Reads everything from the view afresh and keeps no pointer to the widgets it makes, so later
// changes show through a new title and not through updates to this one.
QWidget* ExplorerTab::build_tab_title(QWidget* parent) {
  const std::uint64_t id = view_->explorer_id();
  auto* title = new shared::ClosableTabTitle(with_id("explorer-tab", id), view_->title(), parent);
  const auto& host = view_->host();
  shared::HostMarkInfo info;
  info.name = QString::fromStdString(host.name);
  info.address = QString::fromStdString(host.address);
  info.os = host.os;
  info.status = tab_status(view_->connection_state());
  auto* leading = new QWidget(title);
  auto* row = new QHBoxLayout(leading);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new shared::HostMark(with_id("explorer-tab-os", id), info, leading));
  if (auto* transfers = view_->transfers())
    if (auto kind = transfers->tab_indicator()) {
      auto* mark = new shared::StateIcon(with_id("explorer-tab-transfer", id), 0.875, leading);
      const QString label = QString::fromStdString(explorer::indicator_label(*kind));
      mark->setToolTip(label);
      mark->setAccessibleName(label);
      mark->set_icon(explorer::indicator_icon(*kind), explorer::indicator_color(*kind),
                     *kind == explorer::TransferIndicator::Transferring);
      row->addWidget(mark);
    }
  title->set_leading(leading);
  std::vector<QWidget*> buttons;
  if (auto* header = build_header_buttons(nullptr)) buttons.push_back(header);
  title->set_trailing(shared::tab_trailing(build_latency(nullptr), buttons, title));
  title->set_status(tab_status(view_->connection_state()));
  // Asks for the close and does not perform it, which leaves room for the question about
  // unfinished transfers.
  title->set_close_button(with_id("close-explorer", id), [this, id] {
    ui::dispatch_action(this, ui::ActionValue(app::make_action(app::ActionId::CloseExplorer, app::RecordId{id})));
  });
  // The entries read the explorer's state when the builder runs, not when the title is made.
  title->set_menu_builder([this](shared::Menu& menu) { fill_menu(menu); });
  return title;
}

// The entries fire after this method has returned, so their callbacks copy the ids and commands
// they need and hold no reference to `host` or other locals.
void ExplorerTab::fill_menu(shared::Menu& menu) const {
  const std::uint64_t id = view_->explorer_id();
  const auto& host = view_->host();
  auto* self = const_cast<ExplorerTab*>(this);
  // The payload is a bare number whose meaning depends on the action: the explorer's id for
  // renaming and opening SFTP, the host's id for copying the address and revealing the host.
  const auto send = [self](app::ActionId action, std::uint64_t payload) {
    ui::dispatch_action(self, ui::ActionValue(app::make_action(action, app::RecordId{payload})));
  };
  const auto command = [self, id](app::ExplorerCommand c) {
    app::ExplorerActionPayload payload{id, std::move(c), std::nullopt};
    ui::dispatch_action(self, app::action_value(app::ActionId::ExplorerAction, std::move(payload)));
  };
  const auto icon = [](QAction* a, std::string_view name) {
    if (a) a->setIcon(shared::kit_icon(name));
  };
  // Without a store both are false, and the entries that depend on the host's record are left out.
  // Opening SFTP and copying the address need a host the store can find; revealing it needs a
  // saved one.
  const bool known = store_ && store_->find_host(host.id);
  const bool saved = store_ && store_->is_saved_host(host.id);
  icon(menu.add_item("explorer-tab-rename", i18n::localize("explorer.tab.rename"),
                     [send, id] { send(app::ActionId::RenameExplorer, id); }),
       "icons/pencil.svg");
  if (known) {
    icon(menu.add_item("explorer-tab-open-sftp", i18n::localize("explorer.tab.open_sftp"),
                       [send, id] { send(app::ActionId::OpenSftpFromExplorer, id); }),
         "icons/folder-tree.svg");
    std::string_view address = host.address;
    // Brackets are taken off just for the test below, so "[::1]" is checked as "::1" and labelled
    // as an IP address. The copy action itself gets the host's id, not this text.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    icon(menu.add_item(
             "explorer-tab-copy-address",
             i18n::localize(hosts::is_ip_literal(address) ? "explorer.tab.copy_ip" : "explorer.tab.copy_host_name"),
             [send, host_id = host.id] { send(app::ActionId::CopyHostAddress, host_id); }),
         "icons/copy.svg");
  }
  if (saved)
    icon(menu.add_item("explorer-tab-reveal-host", i18n::localize("explorer.tab.reveal_host"),
                       [send, host_id = host.id] { send(app::ActionId::RevealHost, host_id); }),
         "icons/locate-fixed.svg");
  app::ExplorerCommand reconnect;
  reconnect.kind = app::ExplorerCommandKind::Reconnect;
  icon(menu.add_item(
           "explorer-tab-reconnect", i18n::localize("explorer.connection.reconnect"),
           [command, reconnect] { command(reconnect); }, view_->may_reconnect()),
       "icons/refresh-cw.svg");
  app::ExplorerCommand sync;
  sync.kind = app::ExplorerCommandKind::SetSyncBrowsing;
  // Fixed while the menu is built: with sync browsing on, the entry sends "off", and the other way
  // round.
  sync.on = !view_->sync_browsing();
  menu.add_check_item("explorer-tab-sync-browsing", i18n::localize("explorer.sync_browsing.name"),
                      view_->sync_browsing(), [command, sync] { command(sync); });
  menu.add_separator_once();
  // Names the tab by the same kind and id as Explorers::tab_of, so the general tab entries act on
  // this explorer.
  app::build_tab_menu(menu, {app::TabKind::Sftp, id}, shared::tab_place_of(self), self);
}

}  // namespace korvane::workspace
