#include "workspace/shell/workspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "app/actions/action.h"
#include "app/actions/close_guard.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "ssh/auth/secret.h"
#include "ssh_terminal/worker.h"
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/remote_host.h"
#include "terminal/qt/terminal_view.h"
#include "terminal/remote_directory.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/shell/folder_follow_links.h"
#include "workspace/shell/editor_tabs.h"
#include "base/unicode.h"
#include "credential/credential_actions.h"
#include "credential/credential_panel.h"
#include "explorer/qt/external_open.h"
#include "host/host_panel.h"
#include "host/links.h"
#include "host/session_request.h"
#include "workspace/tabs/explorer_tab.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/target/connection_target.h"
#include "shared/notifications.h"
#include "shared/tabs.h"
#include "ui/after_release.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/shell/saved_terminal_reports.h"
#include "workspace/shell/usage_count.h"
#include "workspace/lock/app_lock.h"
#include "workspace/dock/dock_area.h"
#include "workspace/tabs/broadcast.h"
#include "workspace/tabs/saved_terminals.h"
#include "workspace/chrome/compose_pane.h"
#include "workspace/chrome/dock_skin.h"
#include "workspace/chrome/sidebar_widths.h"

namespace korvane::workspace {

namespace {

// The tab's view of the hosts store; a store that is gone holds no host.
class StoreHostLookup final : public terminal::HostLookup {
 public:
  explicit StoreHostLookup(std::weak_ptr<host::HostStore> hosts) : hosts_(std::move(hosts)) {}
  std::optional<terminal::FoundHost> find_host(std::uint64_t host_id) const override {
    auto store = hosts_.lock();
    const hosts::Host* now = store ? store->find_host(host_id) : nullptr;
    if (!now) return std::nullopt;
    return terminal::FoundHost{now->is_ssh(), store->is_saved_host(host_id)};
  }

 private:
  std::weak_ptr<host::HostStore> hosts_;
};

}  // namespace

Workspace::Workspace(WorkspaceParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  ui::set_element_id(this, "workspace");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build_dock();
  build_saved_terminals();
  // The tool panels run on what these make and offer them.
  make_services(ServiceStage::BeforeChrome);
  build_chrome(layout);
  watch_settings();
  build_sidebar_pages();
  // A click into another group's tab makes that tab the active one.
  focus_watch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now && dock_->isAncestorOf(now)) dock_tabs_->dock_changed();
    if (now && is_chrome_control(now)) give_focus_back_from(old, now);
  });
  build_connection_questions();
  build_forwards();
  build_app_lock();
  build_explorers();
  wire_files_tool();
  make_services(ServiceStage::WithWindow);
  if (parts_.wiring.install_actions) parts_.wiring.install_actions(*this);
  credential::install_credential_handlers(this, parts_.hosts);
  store_watch_ = parts_.hosts->observe([this] { on_host_store_changed(); });
  // Quitting, and closing the window, ask first while sessions are open.
  QPointer<Workspace> self(this);
  app::set_close_guard(
      [self, confirm = parts_.wiring.confirm_quit](QWidget*) { return self && confirm && confirm(*self); });
  if (forwards_) forwards_->start_auto_forwards();
}

void Workspace::build_dock() {
  dock_ = new DockArea(this);
  dock_tabs_ = std::make_unique<DockTabs>(this, *dock_);
  dock_->on_layout_changed = [this] { dock_tabs_->dock_changed(); };
  // A tab's title gives no focus of its own: the press hands it to the tab's panel.
  dock_->on_tab_pressed = [this](QWidget* panel) {
    if (auto tab = dock_tabs_->tab_of(panel)) dock_tabs_->activate(*tab);
  };
  dock_tabs_->on_activated = [this](app::TabRef tab) { on_tab_activated(tab); };
  dock_tabs_->on_changed = [this] { on_dock_changed(); };
  dock_tabs_->close_tab = [this](app::TabRef tab) { close_any_tab(tab); };
  broadcast_ = std::make_unique<Broadcast>(dock_tabs_->terminals(), *dock_, this);
  broadcast_->focus_active = [this] { dock_tabs_->focus_active(); };
}

void Workspace::build_saved_terminals() {
  saved_ = std::make_unique<SavedTerminals>(parts_.hosts, parts_.settings, parts_.providers.local_shell,
                                            dock_tabs_->terminals());
  saved_->open_tab = [this](std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal& saved) {
    open_local_terminal_tab(std::move(shell), saved);
  };
  saved_->activate_tab = [this](app::TabRef tab) { dock_tabs_->activate(tab); };
}

void Workspace::build_chrome(QVBoxLayout* layout) {
  PanelBackends backends;
  for (const auto& made : services_) made.service->offer_panel_backends(backends);
  chrome_ = std::make_unique<WindowChrome>(
      this, layout, *dock_,
      ChromeSources{parts_.settings, parts_.hosts, parts_.context, &dock_tabs_->terminals(), broadcast_.get(),
                    [this](analytics::UsageCounter counter) { count_usage(*this, counter); }, std::move(backends),
                    parse_threads_.workers()});
  chrome_->active_tab = [this] { return dock_tabs_->active(); };
  chrome_->followed_tab = [this] { return dock_tabs_->followed_terminal(); };
  chrome_->panel_of = [this](app::TabRef tab) { return dock_tabs_->panel_of(tab); };
  dock_tabs_->focus_start_page = [this] {
    if (DockSkin* skin = chrome_->dock_skin(); skin && skin->start_page_visible())
      if (QWidget* start = skin->start_page()) start->setFocus();
  };
  chrome_->editor_status = [this](app::TabRef tab) -> std::optional<WorkspaceStatus> {
    if (auto* editor = editor_panel(*this, tab.id)) return editor_status(*this, *editor);
    return std::nullopt;
  };
  chrome_->explorer_status = [this](app::TabRef tab) { return explorer_tab_status(tab.id); };
  chrome_->focus_active = broadcast_->focus_active;
  broadcast_->on_changed = [this] {
    chrome_->refresh();
    refresh_compose_pane();
  };
}

// The settings tab's tools and the compose pane's switch reach the window at once.
// The store calls a copy of the observer, so a list kept inside the lambda would not
// remember a change; the tools last seen live in a shared object instead, and the tool
// panels are rebuilt only when the list has really changed.
void Workspace::watch_settings() {
  auto tools = std::make_shared<settings::SidebarTools>(parts_.settings->record().sidebar_tools);
  compose_watch_ = parts_.settings->observe([this, tools] {
    refresh_compose_pane();
    if (const auto& now = parts_.settings->record().sidebar_tools; now != *tools) {
      *tools = now;
      chrome_->refresh_tool_panels();
    }
  });
}

void Workspace::build_sidebar_pages() {
  // In a window that is up, the search's clear button comes after the first frame.
  QWidget* const top = window();
  const bool frame_due = top != this && top->isVisible();
  Sidebar* const sidebar = chrome_->sidebar();
  host_panel_ = new host::HostPanel(parts_.hosts, sidebar->page_parent(), frame_due ? top : nullptr);
  sidebar->set_page_panel(SidebarPage::Hosts, host_panel_);
  // The host-details setting, live: a toggle from the keyboard shows at once.
  auto show_details = [this, panel = QPointer<host::HostPanel>(host_panel_)] {
    if (panel) panel->set_details_shown(settings::settings_snapshot(*parts_.settings)->host_details);
  };
  show_details();
  details_watch_ = parts_.settings->observe(show_details);
  sidebar->set_page_maker(SidebarPage::Credentials, [hosts = parts_.hosts](QWidget* page) {
    return new credential::CredentialPanel(hosts, page);
  });
}

void Workspace::build_connection_questions() {
  questions_ = new ConnectionQuestions(this);
  questions_->wanted = [this](const ConnectionKey& key) {
    if (key.source == ConnectionSource::Explorer) {
      const ExplorerPanel* panel = explorers_->panel(key.id);
      return panel && panel->connection_number() == key.stamp;
    }
    if (key.source == ConnectionSource::Forward)
      return forwards_ && forwards_->live_generation(static_cast<hosts::Id>(key.id)) == key.stamp;
    return key.source == ConnectionSource::Terminal && dock_tabs_->terminals().remote(key.id);
  };
}

void Workspace::build_app_lock() {
  app_lock_ = std::make_unique<AppLockBinding>(parts_.settings, *questions_);
  app_is_locked = [this] { return app_lock_ && app_lock_->locked(); };
  app_lock_->on_changed = [this] {
    for (const auto& made : services_) made.service->lock_changed();
  };
  app_lock_->on_opened = [this] {
    // Opened in arrival order; a request that fails now shows its notice now.
    for (auto& link : std::exchange(pending_launches_, {})) open_launch_link(std::move(link));
    if (!queued_folders_.empty()) open_folder_terminals({});
  };
}

void Workspace::build_explorers() {
  explorers_ = std::make_unique<Explorers>(this, *dock_, *questions_);
  dock_tabs_->attach_explorers(*explorers_);
  follow_ = std::make_unique<FolderFollowLinks>(*this);
  // A click on a desktop notice leads to its session.
  desktop_.on_activated = [this](const QString& tag) { open_session_from_notification(tag); };
  explorers_->place_tab = [this](QWidget* panel, TitleMaker title, QWidget* focus, TabGroup* group) {
    dock_tabs_->place(panel, std::move(title), focus, group);
  };
  // The explorer's own close comes after the question (or none was needed): the terminal
  // goes at once.
  explorers_->close_terminal_tab = [this](app::TabRef terminal) {
    if (terminal.kind == app::TabKind::RemoteTerminal) close_terminal(terminal.id);
    if (terminal.kind == app::TabKind::LocalTerminal) close_local_terminal(terminal.id);
  };
  explorers_->forget_host = [this](hosts::Id host) { forget_closed_temporary_host(host); };
  explorers_->focus_editor_of_file = [this](std::uint64_t explorer, const FileTarget& file) {
    auto* editor = find_editor_tab(*this, explorer, {file.remote, file.path});
    if (editor) focus_editor_input(*this, *editor);
    return editor != nullptr;
  };
  explorers_->on_forgotten = [this](std::uint64_t id) {
    close_editors_of_explorer(*this, id);
    dock_tabs_->forget_active({app::TabKind::Sftp, id});
  };
  explorers_->record_feature = [this](std::string_view feature) { count_usage(*this, feature); };
  explorers_->on_connected = [this](hosts::Id host) { note_host_connected(host, true); };
  explorers_->on_tab_state_changed = [this] { chrome_->refresh_later(); };
  app_lock_->prepare_lock = [this](bool applies, bool busy) { return explorers_->apply_lock(applies, busy); };
}

// The Files tool shows the explorer of the followed tab, with its header buttons.
void Workspace::wire_files_tool() {
  chrome_->tool_sidebar()->files_for = [this](const ToolTarget& target, bool make) {
    QWidget* files = files_tool_for(target, make);
    // Shown for a remote terminal: its shell is probed once per connection.
    if (files && make && target.kind == ToolTarget::Kind::Terminal) follow_->ensure_probe(target.tab().id);
    return files;
  };
  chrome_->tool_sidebar()->files_buttons = [](QWidget* files, QWidget* header) -> QWidget* {
    auto* tab = dynamic_cast<ExplorerTab*>(files);
    return tab ? tab->build_header_buttons(header) : nullptr;
  };
  explorers_->on_files_tool_changed = [this] { chrome_->tool_sidebar()->refresh_title_buttons(); };
}

Workspace::~Workspace() {
  app::clear_close_guard();
  // The services let go of the workspace while all of it is still there; those the chrome's
  // panels run on are told once the window's sessions have ended, and go after the chrome.
  std::erase_if(services_, [](const MadeService& made) { return made.row->stage != ServiceStage::BeforeChrome; });
  parts_.hosts->unobserve(store_watch_);
  end_forwards();
  app_lock_.reset();
  // The program quits: the saved terminals keep what they show, while their shells run.
  saved_->keep_all_states();
  disconnect(focus_watch_);
  parts_.settings->unobserve(details_watch_);
  parts_.settings->unobserve(compose_watch_);
  // A drag of the last half second is saved too.
  chrome_->sidebar_widths().persist();
  dock_->on_layout_changed = nullptr;
  // The panels go with the dock; nothing they report reaches a half-gone workspace.
  for (auto& [key, panel] : dock_tabs_->terminals().remotes()) {
    panel->on_tab_event = nullptr;
    panel->on_changed = nullptr;
  }
  for (auto& [key, panel] : dock_tabs_->terminals().locals()) {
    panel->on_tab_event = nullptr;
    panel->on_changed = nullptr;
  }
  // Every SFTP worker ends now, each joined within a bounded wait, so none runs on into
  // the program's exit.
  chrome_->tool_sidebar()->files_for = nullptr;
  chrome_->tool_sidebar()->files_buttons = nullptr;
  explorers_->on_files_tool_changed = nullptr;
  explorers_->on_tab_state_changed = nullptr;
  explorers_->shut_down_all();
  explorers_->detach_all();
  explorer::qt::remove_run_copies();
  // The assistant's panel ends its sessions, then its thread quits.
  for (const auto& made : services_) made.service->window_closing();
  chrome_->stop();  // nothing is redrawn any more
}

// The hosts page's own buttons (its empty state's add button) are its content, where the
// keys belong at a first start, not chrome.
bool Workspace::is_chrome_control(const QWidget* widget) const {
  return qobject_cast<const QAbstractButton*>(widget) && isAncestorOf(widget) && !dock_->isAncestorOf(widget) &&
         !(host_panel_ && host_panel_->isAncestorOf(widget)) && !(compose_ && compose_->isAncestorOf(widget));
}

// A click on a button of the title bar or a sidebar, or coming back onto one from a
// dialog, leaves the keys with the tab in front; Tab still walks onto the buttons. A
// pressed button keeps the focus until the press is over: one that loses it while held
// forgets the press, and its click would be lost whenever the release came after an idle
// moment of the event loop.
void Workspace::give_focus_back_from(const QWidget* old, QWidget* button) {
  const bool by_mouse = QGuiApplication::mouseButtons() != Qt::NoButton;
  const bool from_elsewhere = !old || old->window() != button->window();
  if (!by_mouse && !from_elsewhere) return;
  auto give_back = [this, button = QPointer<QWidget>(button)] {
    if (!button || !button->hasFocus()) return;
    // The Files tool's own buttons act on its files: the keys go back to its list.
    if (QWidget* files = chrome_->tool_sidebar()->files_panel(); files && files->isAncestorOf(button))
      return files->setFocus();
    restore_workspace_focus();
  };
  if (by_mouse) return ui::after_mouse_release(this, std::move(give_back));
  QTimer::singleShot(0, this, std::move(give_back));
}

void Workspace::open_terminal_tab(hosts::Id host_id, TabGroup* group, TerminalLaunch launch) {
  const hosts::Host* host = parts_.hosts->find_host(host_id);
  if (!host) return;
  auto typed = launch.typed ? launch.typed : std::make_shared<ssh::TypedSecretCache>();
  auto factory = host_transport_factory(parts_.providers, parts_.hosts->data(), *host, typed);
  if (!factory) return;
  const std::uint64_t key = dock_tabs_->terminals().next_remote_key();
  typed_secrets_[key] = typed;
  factories_[key] = factory;
  // A duplicate's folder: the last login line when the host has login lines, else typed by
  // the panel once connected.
  std::optional<std::string> directory = host->is_ssh() ? launch.directory : std::nullopt;
  if (auto ssh_factory = std::dynamic_pointer_cast<ssh_terminal::SshTransportFactory>(factory);
      directory && ssh_factory && !ssh_factory->login_commands().empty()) {
    if (auto line = terminal::quote_remote_path(*directory)) ssh_factory->add_first_session_line(std::move(*line));
    directory.reset();
  }
  auto* panel =
      new terminal::TerminalPanel(key, remote_host_of(*host), std::move(factory), std::move(directory), parts_.context);
  if (launch.custom_title) panel->set_custom_name(launch.custom_title);
  panel->on_tab_event = [this](const terminal::RemoteTabEvent& e) { on_remote_tab_event(e); };
  panel->on_changed = [this, panel] { on_tab_changed(panel); };
  // The tab's own Reconnect (its button, menu and Enter) takes the host's settings as saved
  // now, here, where they are; the panel alone could only run its first ones again.
  ui::on_action(panel, app::full_name(app::ActionId::ReconnectTerminal),
                [this, key](const ui::ActionValue&) { reconnect_terminal_tab(key); });
  // The status bar shows the grid's size.
  panel->view().on_resized = [this] {
    if (chrome_) chrome_->refresh_later();
  };
  panel->view().set_compose_shown(compose_shown());
  // The window's queue asks, one question at a time across tabs, not the view itself.
  panel->view().ask_prompt = nullptr;
  panel->set_host_lookup(std::make_shared<StoreHostLookup>(parts_.hosts));
  dock_tabs_->terminals().add(key, panel);
  dock_tabs_->place(
      panel, [panel](QWidget* parent) -> QWidget* { return panel->build_title(parent); }, &panel->view(), group);
}

std::shared_ptr<terminal::TransportFactory> Workspace::start_local_shell() const {
  const auto snapshot = settings::settings_snapshot(*parts_.settings);
  return parts_.providers.local_shell->factory_for(local_shell_launch(*snapshot));
}

void Workspace::open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell) {
  open_local_tab(std::move(shell), nullptr);
}

void Workspace::open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell,
                                        const hosts::SavedTerminal& saved) {
  open_local_tab(std::move(shell), &saved);
}

void Workspace::open_local_tab(std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal* saved) {
  const std::uint64_t key = dock_tabs_->terminals().next_local_key();
  std::optional<terminal::SavedTerminalTitle> title;
  if (saved) {
    title = saved_terminal_title(*saved);
    saved_->link(key, saved->id);
  }
  auto* panel = new terminal::LocalTerminalPanel(key, std::move(shell), std::move(title), parts_.context);
  panel->on_tab_event = [this](const terminal::LocalTabEvent& e) { on_local_tab_event(e); };
  panel->on_changed = [this, panel] { on_tab_changed(panel); };
  // The status bar shows the grid's size.
  panel->view().on_resized = [this] {
    if (chrome_) chrome_->refresh_later();
  };
  panel->view().set_compose_shown(compose_shown());
  dock_tabs_->terminals().add(key, panel);
  dock_tabs_->place(
      panel, [panel](QWidget* parent) -> QWidget* { return panel->build_title(parent); }, &panel->view(), nullptr);
}

void Workspace::open_launch_link(startup::OpenLink link) {
  if (app_is_locked && app_is_locked()) {
    pending_launches_.push_back(std::move(link));
    return;
  }
  // A folder handed to the program opens a local shell in it.
  if (const QUrl url(QString::fromStdString(link.url)); url.isLocalFile() && !link.session) {
    const std::filesystem::path folder = url.toLocalFile().toStdString();
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
      open_folder_terminals({folder});
      return;
    }
  }
  const bool session = link.session.has_value();
  auto target =
      session ? host::parse_session_request(*link.session, link.tab) : host::parse_host_link(link.url, link.tab);
  if (!target) {
    const char* title = session ? "workspace.link.open_session_failed" : "workspace.link.open_failed";
    shared::push_notification(this, {shared::NotificationKind::Error, i18n::localize(title), target.error(),
                                     std::nullopt, std::chrono::milliseconds(0)});
    return;
  }
  // A link or a session file comes from outside (a web page, a download, another program):
  // the user says whether to connect to a host that is not saved. The password is neither
  // shown nor kept beyond the tab's own cache.
  const auto& input = target->host;
  const std::string named = input.username + "@" + input.address + ":" + std::to_string(input.port);
  auto shared_target = std::make_shared<host::LinkTarget>(std::move(*target));
  const QString title = i18n::localize("workspace.link.confirm_title", {{"target", named}});
  const char* asks = session ? "workspace.link.confirm_session" : "workspace.link.confirm";
  QPointer<Workspace> self(this);
  auto* dialog = shared::open_confirm_dialog(
      title, i18n::localize(asks), i18n::localize("workspace.link.connect"),
      [self, shared_target] {
        if (self) self->connect_link_host(std::move(*shared_target));
      },
      this);
  ui::set_element_id(dialog, "link-confirm-dialog");
  if (auto* confirm = dialog->footer()->confirm_button()) confirm->set_variant(shared::ButtonVariant::Primary);
}

void Workspace::connect_link_host(host::LinkTarget target) {
  auto id = host::add_link_host(*parts_.hosts, target);
  if (!id) return;
  TerminalLaunch launch;
  if (target.password) {
    launch.typed = std::make_shared<ssh::TypedSecretCache>();
    if (const hosts::Host* added = parts_.hosts->find_host(*id))
      if (auto plan = hosts::ssh_target_of(parts_.hosts->data(), *added))
        launch.typed->put(plan->secret, *target.password);
  }
  // An sftp:// link opens the host's files rather than its shell.
  if (target.sftp)
    (void)open_explorer_tab(*id, std::move(launch.typed));
  else
    open_terminal_tab(*id, nullptr, std::move(launch));
  if (chrome_->current_sidebar_page()) chrome_->toggle_left_sidebar();
}

void Workspace::close_terminal(std::uint64_t key) {
  if (auto* panel = dock_tabs_->terminals().take_remote(key)) {
    const hosts::Id host_id = static_cast<hosts::Id>(panel->host().id);
    panel->on_tab_event = nullptr;
    panel->on_changed = nullptr;
    // Its Files explorer goes with it, and the editors opened from it.
    if (auto attached = explorers_->of_terminal({app::TabKind::RemoteTerminal, key})) {
      delete explorers_->take(*attached);
      discard_editors_of_closed_explorer(*this, *attached);
    }
    const app::TabRef tab{app::TabKind::RemoteTerminal, key};
    dock_tabs_->close_in_dock(panel, tab, [&] { on_terminal_removed(tab, host_id); });
  }
}

void Workspace::close_local_terminal(std::uint64_t key) {
  saved_->release(key);
  if (auto* panel = dock_tabs_->terminals().take_local(key)) {
    panel->on_tab_event = nullptr;
    panel->on_changed = nullptr;
    const app::TabRef tab{app::TabKind::LocalTerminal, key};
    // Its Files explorer goes with it, and the editors opened from it.
    if (auto attached = explorers_->of_terminal(tab)) {
      delete explorers_->take(*attached);
      discard_editors_of_closed_explorer(*this, *attached);
    }
    dock_tabs_->close_in_dock(panel, tab, [&] { on_terminal_removed(tab, 0); });
  }
}

terminal::TerminalPanel* Workspace::terminal_panel(std::uint64_t key) const {
  return dock_tabs_->terminals().remote(key);
}

terminal::LocalTerminalPanel* Workspace::local_terminal_panel(std::uint64_t key) const {
  return dock_tabs_->terminals().local(key);
}

void Workspace::on_tab_changed(QWidget* panel) {
  dock_->refresh_title(panel);
  if (auto* local = dynamic_cast<terminal::LocalTerminalPanel*>(panel))
    report_saved_terminal_title(*this, local->tab_id());
  // A mark that changed while the marks are being written needs no second round.
  if (!broadcast_->updating_marks()) broadcast_->update_marks();
  chrome_->refresh();
  refresh_compose_pane();
}

void Workspace::on_dock_changed() {
  broadcast_->update_marks();
  chrome_->refresh();
  refresh_compose_pane();
  std::optional<hosts::Id> host;
  if (auto front = dock_tabs_->followed_terminal(); front && front->kind == app::TabKind::RemoteTerminal)
    if (auto* panel = terminal_panel(front->id)) host = panel->host().id;
  host_panel_->set_active_host(host, host && parts_.hosts->is_saved_host(*host));
  // A tab dragged to another place keeps that place next time.
  keep_open_tabs();
}

void Workspace::open_folder_terminals(std::vector<std::filesystem::path> folders) {
  for (auto& folder : folders) queued_folders_.push_back(std::move(folder));
  if (app_is_locked && app_is_locked()) return;
  auto queued = std::exchange(queued_folders_, {});
  if (queued.empty()) return;
  if (QWidget* top = window()) {
    if (top->isMinimized())
      top->showNormal();
    else
      top->show();
    top->raise();
    top->activateWindow();
  }
  for (const auto& folder : queued) {
    const auto snapshot = settings::settings_snapshot(*parts_.settings);
    open_local_terminal_tab(parts_.providers.local_shell->factory_for(local_shell_launch(*snapshot, folder.string())));
    count_usage(*this, analytics::UsageCounter::LocalTerminal);
  }
}

void Workspace::on_host_store_changed() {
  for (const auto& made : services_) made.service->hosts_changed();
  chrome_->refresh_tool_panels();
  saved_->follow_records();
  for (const auto& [key, panel] : dock_tabs_->terminals().remotes()) dock_->refresh_title(panel);
  chrome_->refresh();
}

// The theme switch shows the theme it leads to, which a new palette changes. The palette
// changes while the application restyles every widget, and the chrome's redraw replaces
// widgets: it waits for the next pass. A new language is drawn at that pass too.
void Workspace::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) && chrome_)
    chrome_->refresh_later();
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    for (const auto& made : services_) made.service->window_activated();
}

// The status bar shows the front terminal's grid, which follows its view's size (the
// window, a sidebar, the font). The view takes the new size after this filter has seen
// the event, so the bar looks on the next pass.
}  // namespace korvane::workspace
