// The SFTP tabs of the window: opening one for a saved SSH host, its title, and
// switching on the host's old algorithms when the server offers nothing else.
#include "workspace/shell/workspace.h"

#include <QPointer>
#include <cstdlib>

#include "app/actions/action.h"
#include "hosts/data/moves.h"
#include "hosts/target/connection_target.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/notifications.h"
#include "ssh/auth/secret.h"
#include "ui/keymap/action_dispatch.h"
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/shell/folder_follow_links.h"
#include "ssh_terminal/terminal_sftp_slot.h"
#include "workspace/shell/editor_tabs.h"
#include "workspace/tabs/explorer_tab.h"

namespace korvane::workspace {

namespace {

// Showing the notice and dismissing it both build the id here, so the two strings match. Explorer
// 7 gives "legacy-algorithms:explorer-7", which keeps the notices of different explorers apart.
std::string legacy_notice_id(std::uint64_t id) {
  return "legacy-algorithms:explorer-" + std::to_string(id);
}

// An unset HOME (a null pointer) and an empty one both give "/". The pointer is tested before it
// is read.
std::string home_folder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

}  // namespace

// Every refusal comes before an id is reserved: an unknown host, one that is not SSH, no SFTP
// service, or a host for which no target can be planned. On success the returned id names an
// explorer already in the table.
std::optional<std::uint64_t> Workspace::open_explorer_tab(hosts::Id host_id,
                                                          std::shared_ptr<ssh::TypedSecretCache> typed,
                                                          TabGroup* group) {
  const hosts::Host* host = parts_.hosts->find_host(host_id);
  if (!host || !host->is_ssh() || !parts_.services.sftp) return std::nullopt;
  if (!hosts::ssh_target_of(parts_.hosts->data(), *host)) return std::nullopt;
  // A caller without secrets to share gets a fresh cache, so the connect callback and the tab
  // below hold the same non-null one.
  if (!typed) typed = std::make_shared<ssh::TypedSecretCache>();
  const std::uint64_t id = explorers_->reserve_id();
  explorer::qt::ExplorerSetup setup;
  setup.kind = explorer::qt::ExplorerKind::SftpTab;
  setup.explorer_id = id;
  // Copied out of the store, so the tab still has a host to show once the record is gone;
  // explorer_tab_status falls back on it.
  setup.host = *host;
  setup.local_folder = home_folder();
  setup.local_files = parts_.services.local_files;
  setup.store = parts_.hosts.get();
  setup.context = parts_.context;
  setup.remote_first = parts_.settings->record().sftp_pane_layout == settings::SftpPaneLayout::RemoteLeft;
  // Each attempt plans again from the host as it is now (its old-algorithms switch,
  // a changed address), with the secrets typed for this tab.
  setup.connect = [store = parts_.hosts, factory = parts_.services.sftp, host_id,
                   typed]() -> std::unique_ptr<ssh::sftp::SftpConnectRequest> {
    // The callback holds the host's id and looks the record up on each attempt. A host deleted
    // since then, or one that no longer yields a plan, gives a null request.
    const hosts::Host* now = store->find_host(host_id);
    auto plan = now ? hosts::ssh_target_of(store->data(), *now) : std::nullopt;
    if (!plan) return nullptr;
    return sftp::make_sftp_transport(*factory, *plan, sftp::OwnConnection{typed});
  };
  auto* panel = new ExplorerTab(std::move(setup), typed, parts_.hosts.get());
  follow_editor_opening(*this, id, *panel);
  // The callback can fire after the window has gone; the QPointer is then null and the offer is
  // dropped.
  QPointer<Workspace> self(this);
  panel->on_legacy_offer = [self, id] {
    if (self) self->show_explorer_legacy_notice(id);
  };
  // The empty terminal argument marks an explorer that belongs to no terminal, unlike the Files
  // tool below, which passes its terminal's tab.
  explorers_->add_reserved(id, panel, std::nullopt, group);
  return id;
}

// Gives the Files explorer of a terminal. With make false it only looks up an existing one; with
// make true it builds one on first use. Null means there is no target, nothing exists yet, or the
// terminal's host cannot serve files.
QWidget* Workspace::files_tool_for(const ToolTarget& target, bool make) {
  if (target.kind == ToolTarget::Kind::None) return nullptr;
  const app::TabRef tab = target.tab();
  // A terminal keeps one Files explorer: later calls return the same panel, and the setup below is
  // not built again.
  if (auto id = explorers_->of_terminal(tab)) return explorers_->panel(*id);
  if (!make) return nullptr;
  explorer::qt::ExplorerSetup setup;
  setup.local_folder = home_folder();
  setup.local_files = parts_.services.local_files;
  setup.context = parts_.context;
  if (target.kind == ToolTarget::Kind::LocalTerminal) {
    setup.kind = explorer::qt::ExplorerKind::LocalFilesTool;
    setup.host.name = "localhost";
  } else {
    // The remote side runs over the terminal's own connection.
    auto* terminal = terminal_panel(tab.id);
    const hosts::Host* host = parts_.hosts->find_host(target.host_id);
    // The terminal is dereferenced further down for its command handle, so a missing panel has to
    // stop here, along with the other refusals, before any id is reserved.
    if (!terminal || !host || !host->is_ssh() || !parts_.services.sftp || target.external) return nullptr;
    if (!hosts::ssh_target_of(parts_.hosts->data(), *host)) return nullptr;
    setup.kind = explorer::qt::ExplorerKind::RemoteFilesTool;
    // What the tool downloads lands in the user's Downloads folder.
    if (setup.local_files) setup.local_folder = setup.local_files->downloads_folder().string();
    setup.host = *host;
    setup.store = parts_.hosts.get();
    // The slot is fetched once and kept by the callback. The plan is made anew on each attempt,
    // but each attempt goes through this same terminal's slot.
    auto slot = ssh_terminal::terminal_sftp_slot(terminal->view().engine().command_handle());
    setup.connect = [store = parts_.hosts, factory = parts_.services.sftp, host_id = host->id,
                     slot]() -> std::unique_ptr<ssh::sftp::SftpConnectRequest> {
      const hosts::Host* now = store->find_host(host_id);
      auto plan = now ? hosts::ssh_target_of(store->data(), *now) : std::nullopt;
      if (!plan) return nullptr;
      return sftp::make_sftp_transport(*factory, *plan, sftp::TerminalConnection{slot});
    };
  }
  const std::uint64_t id = explorers_->reserve_id();
  setup.explorer_id = id;
  // Taken now because setup is moved into the panel below, while the kind is still needed after
  // that.
  const bool remote = setup.kind == explorer::qt::ExplorerKind::RemoteFilesTool;
  // Read before the explorer is in the table, where its own switch would answer.
  const bool follow = remote && follow_->switch_of_tab(tab.id);
  // Its "open-sftp" opens an SFTP tab that logs in with the secrets typed for the terminal.
  auto* panel = new ExplorerTab(std::move(setup), remote ? typed_secrets_of(tab.id) : nullptr, parts_.hosts.get());
  follow_editor_opening(*this, id, *panel);
  explorers_->add_reserved(id, panel, tab);
  if (remote) {
    // The switch value read earlier is put on the panel before the follow links are asked to act
    // for this terminal.
    panel->view().set_following(follow);
    follow_->follow_terminal_directory(tab.id);
  } else if (auto* local = local_terminal_panel(tab.id)) {
    // A local explorer starts out following. If the shell has not reported a location yet, it
    // stays at the folder given in the setup.
    panel->view().set_following(true);
    if (const auto& at = local->view().engine().shell_location()) panel->view().follow_directory(at->path);
  }
  return panel;
}

// Does nothing when the terminal has no explorer or the panel is not an ExplorerTab.
void Workspace::reconnect_files_tool(app::TabRef terminal) {
  auto id = explorers_->of_terminal(terminal);
  auto* tab = id ? dynamic_cast<ExplorerTab*>(explorers_->panel(*id)) : nullptr;
  if (!tab) return;
  // Only an explorer that is already down reconnects at once. One that is Connecting or Connected
  // is left alone until its connection is lost.
  if (tab->view().connection_state() == explorer::ConnectionState::NotConnected)
    tab->view().reconnect();
  else
    tab->view().reconnect_once_lost();
}

// Uses find, so asking about an unknown terminal adds no entry. Callers must accept null.
std::shared_ptr<ssh::TypedSecretCache> Workspace::typed_secrets_of(std::uint64_t terminal) const {
  auto it = typed_secrets_.find(terminal);
  return it == typed_secrets_.end() ? nullptr : it->second;
}

void Workspace::show_explorer_legacy_notice(std::uint64_t id) {
  auto* tab = dynamic_cast<ExplorerTab*>(explorers_->panel(id));
  if (!tab) return;
  shared::Notification n;
  n.kind = shared::NotificationKind::Warning;
  n.title = i18n::localize("workspace.legacy_algorithms.title");
  n.message = i18n::localize("workspace.legacy_algorithms.message", {{"name", tab->view().host().name}});
  n.id = legacy_notice_id(id);
  n.duration = std::chrono::milliseconds(0);
  // The notice's button may be pressed after the window is gone, so the window is held weakly and
  // checked first.
  QPointer<QWidget> main_window(window());
  n.action = shared::NotificationAction{
      "allow-legacy-algorithms", i18n::localize("workspace.legacy_algorithms.allow"), [main_window, id] {
        if (!main_window) return;
        // Dispatch starts at the focused widget, or at the window itself when nothing has the
        // focus.
        ui::dispatch_action(
            main_window->focusWidget() ? main_window->focusWidget() : main_window.data(),
            ui::ActionValue(app::make_action(app::ActionId::AllowLegacyAlgorithmsInExplorer, app::RecordId{id})));
      }};
  shared::push_notification(this, std::move(n));
}

// The order matters: the host record changes first, then the old attempt's question is withdrawn,
// then the tab reconnects. The connect callback reads the host from the store, so reconnecting
// earlier would plan with the old setting.
void Workspace::allow_legacy_algorithms_in_explorer(std::uint64_t id) {
  auto* tab = dynamic_cast<ExplorerTab*>(explorers_->panel(id));
  if (!tab) return;
  shared::dismiss_notification(this, legacy_notice_id(id));
  const hosts::Id host_id = tab->host_id();
  // The switch is stored on the host, not the tab, so later connections planned from this record
  // see it too.
  parts_.hosts->update([&](hosts::HostData& d) { return hosts::allow_host_legacy_algorithms(d, host_id); });
  // The connection number is read before reconnect, so the cancel names the attempt being given
  // up.
  questions_->cancel({ConnectionSource::Explorer, id, tab->connection_number()});
  tab->view().reconnect();
}

std::optional<WorkspaceStatus> Workspace::explorer_tab_status(std::uint64_t id) const {
  const ExplorerPanel* panel = explorers_->panel(id);
  if (!panel) return std::nullopt;
  status::Explorer out;
  // The stored record comes first, so a renamed host shows its new name; the tab's own copy serves
  // once the record is deleted.
  if (const hosts::Host* host = parts_.hosts->find_host(panel->host_id()))
    out.host = *host;
  else if (const auto* tab = dynamic_cast<const ExplorerTab*>(panel))
    out.host = tab->view().host();
  switch (panel->connection_state()) {
    case ExplorerConnection::Connected: out.connection = ConnectionState::Connected; break;
    case ExplorerConnection::Connecting: out.connection = ConnectionState::Connecting; break;
    // NotConnected keeps the default that status::Explorer starts with.
    case ExplorerConnection::NotConnected: break;
  }
  out.problem = panel->status_problem();
  return out;
}

}  // namespace korvane::workspace
