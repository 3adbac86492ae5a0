#pragma once

// The window's content and the owner of its parts: the centre dock, the sessions its
// terminal tabs run and what their tabs report. The parts (the dock's tabs, broadcast,
// saved terminals, explorers, the app lock's binding, the chrome) are built and wired
// here; callers ask for the part.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "app/startup/open_link.h"
#include "forward/manager.h"
#include "base/secure.h"
#include "host/links.h"
#include "host_store/store.h"
#include "settings/store.h"
#include "shared/syntax/parse_threads.h"
#include "terminal/local_pty.h"
#include "workspace/lock/app_lock_binding.h"
#include "workspace/services/connection_questions.h"
#include "workspace/services/desktop_notifications.h"
#include "workspace/services/local_shell_launch.h"
#include "workspace/tabs/explorer_panel.h"
#include "workspace/tabs/explorers.h"
#include "workspace/tabs/open_terminals.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/tabs/tab_tables.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/tabs/broadcast.h"
#include "workspace/tabs/saved_terminals.h"
#include "workspace/tabs/broadcast_rules.h"
#include "workspace/tabs/dock_tabs.h"
#include "workspace/tabs/terminal_tabs.h"
#include "workspace/services/terminal_notices.h"
#include "workspace/services/transport_providers.h"
#include "workspace/services/workspace_services.h"
#include "workspace/shell/window_services.h"
#include "workspace/shell/window_wiring.h"

class QLayout;
class QSplitter;
class QVBoxLayout;

namespace korvane::settings {
struct AppContext;
}
namespace korvane::terminal {
class TerminalPanel;
class LocalTerminalPanel;
class TerminalView;
struct RemoteTabEvent;
struct LocalTabEvent;
namespace view_event {
struct Input;
}
}  // namespace korvane::terminal
namespace korvane::ssh {
class TypedSecretCache;
}

namespace korvane::host {
class HostPanel;
}

namespace korvane::workspace {

class AppLock;
class Broadcast;
class ComposePane;
struct ComposePaneTarget;
class SavedTerminals;
class FolderFollowLinks;
class DockArea;
class TabGroup;
class UsageEvents;

// What a new terminal tab takes over from the tab it copies.
struct TerminalLaunch {
  std::optional<QString> custom_title;
  std::shared_ptr<ssh::TypedSecretCache> typed;  // none: a new, empty cache
  std::optional<std::string> directory;          // where the shell starts (SSH only)
};

// What the bootstrap hands the workspace; all of it lives as long as the workspace.
struct WorkspaceParts {
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<settings::SettingsStore> settings;
  settings::AppContext* context = nullptr;  // null in tests without a settings runtime
  TransportProviders providers;
  WorkspaceServices services;
  // Where the open remote terminals are kept for the next start; none (a run on the
  // in-memory hosts database, whose ids name nothing next time): not kept.
  std::optional<std::filesystem::path> open_terminals_file;
  // The data folder, where the services keep their own files; none (a run on the in-memory
  // hosts database, tests that build no bootstrap): the services that keep files beside the
  // hosts are not made (usage, whose queue stands apart, takes the start's folder instead).
  std::optional<std::filesystem::path> data_folder;
  // The services, the actions and the quit question the rooms above give the window.
  WindowWiring wiring;
};

class Workspace : public QWidget {
  Q_OBJECT
 public:
  Workspace(WorkspaceParts parts, QWidget* parent = nullptr);
  ~Workspace() override;

  // A saved host, else a temporary one; an unknown id opens nothing.
  void open_terminal_tab(hosts::Id host_id, TabGroup* group = nullptr, TerminalLaunch launch = {});
  std::shared_ptr<terminal::TransportFactory> start_local_shell() const;
  void open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell);

  // A local tab that shows a saved terminal.
  void open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal& saved);
  // The saved terminals of Projects and the local tabs that show them.
  SavedTerminals& saved_terminals() const { return *saved_; }
  // One local terminal per folder, in order; nothing while the app lock is locked (the
  // folders then stay queued for the next call).
  void open_folder_terminals(std::vector<std::filesystem::path> folders);
  // Whether the app lock is locked (a test seam; the app lock's own state by default).
  std::function<bool()> app_is_locked;

  // --- restore at start (workspace_restore.cpp) ---
  // Reopens the last run's tabs: a remote terminal for each saved host of `open`, in
  // order, then the saved terminals that were open; the tab in front (the remote one the
  // file names, else the saved terminal flagged in front) is in front again. The focus
  // ends on the hosts panel, or on the front tab while the sidebar is closed.
  void restore_last_run(const OpenTerminals& open);
  // Where the keys go at the start: the hosts panel, or the tab in front while the sidebar
  // is closed.
  void focus_start_place();
  // Keeps the open tabs for the next start, in tab order: the saved terminals (with the
  // one last in front) in the hosts database, the remote terminals of saved hosts in the
  // open-terminals file. Writes only what changed.
  void keep_open_tabs();

  // The explorers, as tabs of the dock or as the Files tool of a remote terminal.
  Explorers& explorers() const { return *explorers_; }
  FolderFollowLinks& folder_follow() const { return *follow_; }
  // --- SFTP tabs (workspace_explorers.cpp) ---
  // A new SFTP tab of a saved SSH host that logs in with `typed` (none: a new, empty
  // cache), in `group` (none: the active tab's group); none for another protocol or a host
  // without a connection target.
  std::optional<std::uint64_t> open_explorer_tab(hosts::Id host_id,
                                                 std::shared_ptr<ssh::TypedSecretCache> typed = nullptr,
                                                 TabGroup* group = nullptr);
  // The secrets typed for a remote terminal; none for an unknown terminal.
  std::shared_ptr<ssh::TypedSecretCache> typed_secrets_of(std::uint64_t terminal) const;
  // The Files tool's explorer of the terminal, built when `make` is set and it has none.
  QWidget* files_tool_for(const ToolTarget& target, bool make);
  // The terminal is connected again: its Files explorer connects again over it.
  void reconnect_files_tool(app::TabRef terminal);
  void show_explorer_legacy_notice(std::uint64_t id);
  void allow_legacy_algorithms_in_explorer(std::uint64_t id);

  // --- recording (recording_handlers.cpp) ---
  // The folder the last recording went to; the save dialog starts there.
  std::optional<std::filesystem::path> last_recording_folder;
  // Test seam: the save dialog, given the suggested file; none when the user cancels.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> choose_recording_file;
  // An ssh:// or sftp:// link, or an SSH session file, asks whether to connect, then opens
  // a tab on a temporary host; one that cannot be read is refused with a notification.
  // While the app lock is locked every request waits in `pending_launches`, unread.
  void open_launch_link(startup::OpenLink link);
  void connect_link_host(host::LinkTarget target);

  // The window's side of the app lock.
  AppLockBinding& app_lock() const { return *app_lock_; }

  // --- services beside the window (window_services.h) ---
  // Makes the table's rows of `stage`; a row made again replaces what it made before.
  void make_services(ServiceStage stage, const StartUpParts& start_up = {});
  // The start-up's word to every service, in the order they were made: the keychain has
  // answered (WindowService::keychain_settled), the start-up has ended (start_up_ended).
  void tell_keychain_settled();
  void end_start_up();
  // The service of that type among those made; none when its row made none.
  template <class S>
  S* service() const {
    for (const auto& kept : services_)
      if (auto* found = dynamic_cast<S*>(kept.service.get())) return found;
    return nullptr;
  }

  // The usage events the usage binding lends for as long as it lives; none before the
  // start-up joined or without a sender. The window counts through them (usage_count.h).
  UsageEvents* usage_events() const { return usage_events_; }
  void lend_usage_events(UsageEvents* events) { usage_events_ = events; }

  // At once, with the Files explorer and its editors: the question, if any, came before.
  void close_terminal(std::uint64_t key);
  void close_local_terminal(std::uint64_t key);

  DockArea* dock() const { return dock_; }
  // The dock's tabs of every kind: finding, activating, ordering, renaming, closing.
  DockTabs& dock_tabs() const { return *dock_tabs_; }
  // The hosts page of the left sidebar.
  host::HostPanel* host_panel() const { return host_panel_; }
  const std::shared_ptr<settings::SettingsStore>& settings() const { return parts_.settings; }
  settings::AppContext* context() const { return parts_.context; }
  terminal::TerminalPanel* terminal_panel(std::uint64_t key) const;
  terminal::LocalTerminalPanel* local_terminal_panel(std::uint64_t key) const;
  const std::shared_ptr<host::HostStore>& hosts() const { return parts_.hosts; }
  const TransportProviders& providers() const { return parts_.providers; }
  // What the bootstrap handed over, for the services' rows to read.
  const WorkspaceParts& parts() const { return parts_; }
  // The tester, the SFTP transport and the local files that dialogs and explorers share.
  const WorkspaceServices& services() const { return parts_.services; }
  // Where the window's code editors (the editor tabs, the Kubernetes YAML) parse a large text.
  const std::shared_ptr<base::Executor>& parse_workers() const { return parse_threads_.workers(); }
  std::optional<app::TabRef> active_tab() const { return dock_tabs_->active(); }

  // --- tab commands ---
  // A terminal whose Files explorer holds unsaved files (`ask`) or unfinished transfers
  // asks first; without either it closes at once.
  void close_tab(std::uint64_t key, bool ask);
  void close_local_tab(std::uint64_t key, bool ask);
  void duplicate_terminal_tab(std::uint64_t key);
  void reconnect_terminal_tab(std::uint64_t key);
  // False when no terminal is in front, or (find) its find bar is closed, or (scroll) a
  // full-screen program runs: the key then belongs to someone else.
  bool find_in_front_terminal(bool forward);
  bool scroll_front_terminal_page(bool up);
  bool can_find_in_front_terminal() const;
  bool can_scroll_front_terminal() const;
  // Closes a tab of any kind through its own close path.
  void close_any_tab(app::TabRef tab);
  // After a click on the window's controls: the keys go back where the workspace keeps
  // them (the tab in front).
  void restore_workspace_focus();

  // The input broadcast over the terminal tabs.
  Broadcast& broadcast() const { return *broadcast_; }
  // The open terminal tabs.
  const TerminalTabs& terminals() const { return dock_tabs_->terminals(); }

  // The title bar, the sidebars and the status bar around the dock.
  WindowChrome& chrome() const { return *chrome_; }

  // After every change of the hosts data: the services (the command-line server learns
  // the new host list), the tool sidebar and the chrome follow the changed hosts (the
  // workspace observes the hosts store for as long as it lives).
  void on_host_store_changed();

  // --- compose sending ---
  struct ComposeTarget {
    terminal::TerminalView* view = nullptr;
    QString label;
  };
  std::optional<ComposeTarget> compose_target_of_tab(app::TabRef tab) const;
  // The checked terminals while two or more are checked, else the followed terminal.
  std::vector<ComposeTarget> compose_targets() const;
  // True when at least one terminal took the text; every refusal is reported once.
  bool send_compose_text(std::string_view text, bool run);
  void send_compose_interrupt();
  // The compose pane under the dock; shown while it has a target and the setting or a
  // broadcast to two or more terminals asks for it. Made when first wanted: most starts
  // have no terminal for it, and the window's first frame does not wait for it.
  ComposePane* compose_pane();
  // Where the pane keeps the commands sent from it; read when the pane is made.
  void set_compose_history(std::filesystem::path data_dir);
  // For a terminal's menu: whether the pane shows now.
  std::function<bool()> compose_shown();
  // Checked while broadcast reaches two or more terminals, else the terminal in front.
  std::optional<ComposePaneTarget> current_compose_target() const;
  // Hands the pane its target and shows or hides it.
  void refresh_compose_pane();
  // The keys go to the compose input on the event loop's next pass, after the caller.
  void focus_compose_input();

  // --- web addresses (about_handlers.cpp) ---
  // Test seam: opens a web address (none: the system's handler).
  std::function<void(const QString&)> open_address;

  // --- port forwards (workspace_forwards.cpp) ---
  // None in a window built without connections.
  forward::ForwardManager* forwards() const { return forwards_.get(); }
  // Whether the forward is connecting, running or reconnecting (never in a window
  // without connections).
  bool forward_running(hosts::Id id) const;

  // --- questions and notices ---
  ConnectionQuestions& questions() const { return *questions_; }
  void show_terminal_notice(app::TabRef tab, const TerminalNotice& notice);
  // A terminal's or an explorer's connection went through: its usage counts, and the host
  // goes to the front of the recent hosts with its connection time.
  void note_host_connected(hosts::Id host, bool sftp);
  void show_legacy_algorithms_notice(std::uint64_t key);
  void allow_legacy_algorithms_and_reconnect(std::uint64_t key);
  // A reconnect goes by the host's record as saved now (its route, login, key, Backspace and
  // delays), keeping what the user typed for the tab; a host no longer in the store keeps the
  // tab's old settings.
  void take_latest_host_settings(std::uint64_t key);
  // Test seams: whether the main window is the active window, and the system
  // notification (false: no service took it, the notice shows in the window).
  std::function<bool()> window_is_active;
  std::function<bool(const DesktopNotice&)> show_system_notice;
  // A notice for a user who is not looking: a system notification while the window is
  // not the active one, else nothing (the window says it itself).
  void show_away_notice(const QString& tag, const QString& title, const QString& body);
  // A click on a desktop notice: the window comes forward with that session's tab in front.
  void open_session_from_notification(const QString& tag);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct WorkspaceWatch;  // the tests' look at what it restored (testing/)
  bool is_chrome_control(const QWidget* widget) const;
  // The status bar's line for an SFTP tab: its host, its connection and its panes' notice.
  std::optional<WorkspaceStatus> explorer_tab_status(std::uint64_t id) const;
  void give_focus_back_from(const QWidget* old, QWidget* button);
  void open_local_tab(std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal* saved);
  // What follows a change of the dock's tabs: the marks, the chrome, the compose pane,
  // the hosts panel's active host, the kept tabs.
  void on_dock_changed();
  void on_tab_changed(QWidget* panel);
  void on_remote_tab_event(const terminal::RemoteTabEvent& event);
  void on_local_tab_event(const terminal::LocalTabEvent& event);
  friend struct TabEventReactions;
  void on_terminal_removed(app::TabRef tab, hosts::Id host_id);
  // A temporary host goes with the last tab that shows it.
  void forget_closed_temporary_host(hosts::Id host_id);
  void on_tab_activated(app::TabRef tab);
  QString tab_label(app::TabRef tab) const;
  void deliver_system_notice(const DesktopNotice& notice);
  // The steps of the constructor, in their order.
  void build_dock();
  void build_saved_terminals();
  void build_chrome(QVBoxLayout* layout);
  void watch_settings();
  void build_sidebar_pages();
  void build_connection_questions();
  // Made right after the questions queue, which the forwards' questions go to.
  void build_forwards();
  void build_app_lock();
  void build_explorers();
  void wire_files_tool();
  void end_forwards();
  void on_forward_event(const forward::ManagerEvent& event);

  // First in, last out: its threads stop on the UI thread after every other member; the
  // code editors, child widgets that go after the members, parse nothing more on them.
  syntax::ParseThreads parse_threads_;
  WorkspaceParts parts_;
  struct MadeService {
    const WindowServiceEntry* row;
    std::unique_ptr<WindowService> service;
  };
  // In the order they were made. The destructor drops them first of all, while all of the
  // workspace is there (the chrome the updater's observer refreshes), but for those made
  // before the chrome: they go here, after every other part, as what the bootstrap hands
  // over does (the chrome's panels hold on them to the end).
  std::vector<MadeService> services_;
  UsageEvents* usage_events_ = nullptr;
  DockArea* dock_;
  host::HostPanel* host_panel_;
  std::unique_ptr<DockTabs> dock_tabs_;
  std::unique_ptr<Broadcast> broadcast_;
  std::unique_ptr<SavedTerminals> saved_;
  std::unique_ptr<Explorers> explorers_;
  std::unique_ptr<FolderFollowLinks> follow_;
  std::unique_ptr<WindowChrome> chrome_;
  std::vector<std::filesystem::path> queued_folders_;
  std::vector<startup::OpenLink> pending_launches_;
  std::unique_ptr<AppLockBinding> app_lock_;
  // Restoring: the tabs are kept once, when all are back.
  bool restoring_ = false;
  std::optional<std::uint64_t> restored_active_local_;
  // The local tab of the saved terminal last in front.
  std::optional<std::uint64_t> front_saved_tab_;
  std::optional<OpenTerminals> kept_remote_;
  std::map<std::uint64_t, std::shared_ptr<ssh::TypedSecretCache>> typed_secrets_;
  std::map<std::uint64_t, std::shared_ptr<terminal::TransportFactory>> factories_;

  ConnectionQuestions* questions_;
  QMetaObject::Connection focus_watch_;
  settings::SettingsStore::Subscription details_watch_ = 0;
  NoticeThrottle notice_times_;
  host::HostStore::Subscription store_watch_ = 0;
  DesktopNotifier desktop_;
  ComposePane* compose_ = nullptr;
  std::optional<std::filesystem::path> compose_history_;
  // The pane once made, for the terminals' menus that ask whether it shows.
  std::shared_ptr<QPointer<ComposePane>> made_compose_ = std::make_shared<QPointer<ComposePane>>();
  settings::SettingsStore::Subscription compose_watch_ = 0;
  std::unique_ptr<forward::ForwardManager> forwards_;
  host::HostStore::Subscription forward_prune_ = 0;
  host::HostStore::Subscription forward_edits_ = 0;
};

}  // namespace korvane::workspace
