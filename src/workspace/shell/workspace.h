#pragma once

// The window's content: the centre dock with the terminal tabs, the tab tables that name
// every tab by its kind and key, and the operations that open and close terminal tabs.

#include <QList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "app/startup/open_link.h"
#include "base/secure.h"
#include "host/links.h"
#include "host/store.h"
#include "settings/store.h"
#include "terminal/local_pty.h"
#include "workspace/services/connection_questions.h"
#include "workspace/services/desktop_notifications.h"
#include "workspace/tabs/explorer_panel.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/tabs/tab_tables.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/tabs/terminal_groups.h"
#include "workspace/services/terminal_notices.h"
#include "workspace/services/transport_providers.h"
#include "workspace/services/usage_events.h"
#include "workspace/services/workspace_services.h"

class QLayout;
class QSplitter;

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
namespace korvane::promotion {
class Promotions;
}
namespace korvane::cli {
class CliServer;
}

namespace korvane::workspace {

class AppLock;
class DockArea;
class TabGroup;
class SyncAgreements;
class DockSkin;
class SidebarWidthKeeper;
class TitleBar;
class StatusBar;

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
};

// The shell of a local terminal: the Shell setting with white space trimmed (none when
// nothing is left) and the folder to start in.
terminal::LocalShellLaunch local_shell_launch(const settings::AppSettings& settings,
                                              std::optional<std::string> directory = std::nullopt,
                                              std::optional<std::string> kept_output = std::nullopt);

class Workspace : public QWidget {
  Q_OBJECT
 public:
  Workspace(WorkspaceParts parts, QWidget* parent = nullptr);
  ~Workspace() override;

  // A saved host, else a temporary one; an unknown id opens nothing.
  void open_terminal_tab(hosts::Id host_id, TabGroup* group = nullptr, TerminalLaunch launch = {});
  std::shared_ptr<terminal::TransportFactory> start_local_shell() const;
  void open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell);

  // --- saved terminals (saved_terminals.cpp) ---
  // The shell of a saved terminal, in its last folder; with `restore_output`, its kept
  // output and the notice line come first.
  std::shared_ptr<terminal::TransportFactory> start_local_shell(const hosts::SavedTerminal& saved,
                                                                bool restore_output) const;
  // Brings the saved terminal's open tab forward, else opens it; an unknown id opens nothing.
  void open_saved_terminal(hosts::Id saved_id);
  void open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal& saved);
  // The saved terminal a local tab was opened from.
  std::optional<hosts::Id> saved_terminal_of_tab(std::uint64_t local_key) const;
  std::vector<std::uint64_t> local_terminal_keys() const;
  // Remembers the title the shell shows and, with "keep_output" on, its last lines.
  void keep_saved_terminal_state(std::uint64_t local_key);
  void keep_all_saved_terminal_states();
  // The folder the tab's shell is in now: where its saved terminal opens next time.
  void remember_saved_terminal_directory(std::uint64_t local_key, std::string directory);
  // One local terminal per folder, in order; nothing while the app lock is locked (the
  // folders then stay queued for the next call).
  void open_folder_terminals(std::vector<std::filesystem::path> folders);
  // Test seam: whether the app lock is locked.
  std::function<bool()> app_is_locked;

  // --- restore at start (workspace_restore.cpp) ---
  // Reopens the last run's tabs: a remote terminal for each saved host of `hosts`, in
  // order, then the saved terminals that were open, the one in front then in front again.
  // The focus ends on the hosts panel, or on the front tab while the sidebar is closed.
  void restore_last_run(const std::vector<hosts::Id>& hosts);
  // The local tab of the saved terminal that was in front in the last run.
  std::optional<std::uint64_t> restored_active_local() const { return restored_active_local_; }
  // Keeps the open tabs for the next start, in tab order: the saved terminals (with the
  // one last in front) in the hosts database, the remote terminals of saved hosts in the
  // open-terminals file. Writes only what changed.
  void keep_open_tabs();

  // --- explorers (workspace_explorers.cpp) ---
  // Takes the explorer in under a new explorer tab id: attached to a remote terminal (the
  // Files tool's explorer, which goes with the terminal's tab), else as a tab of the dock.
  std::uint64_t add_explorer(ExplorerPanel* panel, std::optional<std::uint64_t> terminal = std::nullopt);
  ExplorerPanel* explorer(std::uint64_t id) const;
  std::optional<std::uint64_t> explorer_of_terminal(std::uint64_t terminal) const;
  // Every explorer command passes here first: a few the workspace carries out itself,
  // the rest it hands to the explorer. A stale tab or connection number does nothing.
  void handle_explorer_event(const app::ExplorerActionPayload& action);
  // The first explorer that holds the keyboard focus.
  std::optional<std::uint64_t> focused_explorer() const;
  // The app lock's step before it locks: every explorer's find-files window closes, as
  // it would stay usable beside the unlock screen. True when the caller may lock now;
  // false, with nothing closed, when the lock does not apply or is busy.
  bool apply_lock_to_explorers(bool lock_applies, bool lock_busy);
  // Closes an explorer tab; a terminal's Files explorer goes only with its terminal,
  // through the terminal's own close question.
  void remove_explorer_tab(std::uint64_t id);
  // Set by the editor tabs: brings forward the editor tab that shows the file the
  // explorer names; false when no tab shows it.
  std::function<bool(std::uint64_t explorer, const FileTarget&)> focus_editor_of_file;
  // Test seam: where the explorers' usage features go; none: the usage analytics.
  std::function<void(std::string_view feature)> record_feature;

  // --- recording (recording_handlers.cpp) ---
  // The folder the last recording went to; the save dialog starts there.
  std::optional<std::filesystem::path> last_recording_folder;
  // Test seam: the save dialog, given the suggested file; none when the user cancels.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> choose_recording_file;
  // An ssh:// link asks whether to connect, then opens a terminal on a temporary host;
  // other links are kept for later. While the app lock is locked every request waits in
  // `pending_launches`, unread.
  void open_launch_link(startup::OpenLink link);
  void connect_link_host(host::LinkTarget target);
  const std::vector<startup::OpenLink>& kept_links() const { return kept_links_; }
  const std::vector<startup::OpenLink>& pending_launches() const { return pending_launches_; }

  // --- app lock (workspace_app_lock.cpp) ---
  // Follows the lock: stamps the first activity, checks the idle time every second, holds
  // connection questions while locked, and opens what waited once it opens.
  void join_app_lock(std::shared_ptr<AppLock> lock);
  void on_app_lock_changed();
  // The idle check of the timer: locks after "app_lock_idle_minutes" without input.
  void check_idle_lock();
  // The lock step of LockApp and of the idle check.
  void lock_app();

  // --- command-line server (cli_backend.cpp) ---
  // Gives the running server the workspace's backend and sets `refresh_cli_server` to
  // tell it whether it may serve now (the setting, the lock); then refreshes it.
  void attach_cli_server(cli::CliServer* server);

  void close_terminal(std::uint64_t key);
  void close_local_terminal(std::uint64_t key);

  DockArea* dock() const { return dock_; }
  // The hosts page of the left sidebar.
  host::HostPanel* host_panel() const { return host_panel_; }
  const std::shared_ptr<settings::SettingsStore>& settings() const { return parts_.settings; }
  terminal::TerminalPanel* terminal_panel(std::uint64_t key) const;
  terminal::LocalTerminalPanel* local_terminal_panel(std::uint64_t key) const;
  const std::shared_ptr<host::HostStore>& hosts() const { return parts_.hosts; }
  const TransportProviders& providers() const { return parts_.providers; }
  // The tester, the SFTP transport and the local files that dialogs and explorers share.
  const WorkspaceServices& services() const { return parts_.services; }
  // The active tab of every group in the dock's order; panels of no table are left out.
  std::vector<app::TabRef> visible_tab_keys() const;
  // The followed terminal when it is still in front, else the first terminal in front.
  std::optional<app::TabRef> followed_terminal_tab() const;
  std::optional<app::TabRef> active_tab() const { return active_; }
  // Makes the tab the front tab of its group and focuses it.
  void activate_session_tab(app::TabRef tab);
  terminal::TerminalView* terminal_view_of_tab(app::TabRef tab) const;

  // --- tabs of the other kinds: the settings tab, editors (tab_tables.cpp) ---
  // Makes the panel a tab of its kind: its key, its table, its place in the dock (in
  // `group`, else the first group) with the focus in `focus`. None for a terminal or an
  // explorer, which have their own opening steps (add_explorer).
  std::optional<app::TabRef> add_tab_panel(app::TabKind kind, QWidget* panel,
                                           std::function<QWidget*(QWidget*)> title, QWidget* focus,
                                           TabGroup* group = nullptr);
  // Takes the tab out of its table and the dock; nothing when it is not open.
  void close_tab_panel(app::TabRef tab);
  const PanelTabTables& panel_tabs() const { return panel_tabs_; }

  // --- tab commands ---
  // No question is needed yet: a terminal closes at once.
  void close_tab(std::uint64_t key, bool ask);
  void duplicate_terminal_tab(std::uint64_t key);
  void reconnect_terminal_tab(std::uint64_t key);
  // False when no terminal is in front, or (find) its find bar is closed, or (scroll) a
  // full-screen program runs: the key then belongs to someone else.
  bool find_in_front_terminal(bool forward);
  bool scroll_front_terminal_page(bool up);
  bool host_has_open_tabs(hosts::Id host_id) const;
  void forget_closed_temporary_host(hosts::Id host_id);

  // --- input broadcast ---
  bool broadcast_active() const { return broadcast_active_; }
  bool broadcast_keys() const { return broadcast_keys_; }
  const std::vector<BroadcastEntry>& broadcast_targets() const { return broadcast_targets_; }
  std::vector<BroadcastEntry> broadcast_candidates() const;
  void toggle_broadcast();
  void set_broadcast_target(app::TabRef tab, bool include);
  void toggle_broadcast_keys();
  // The only writer of the tabs' marks and of the dock's broadcast control.
  void update_broadcast_marks();
  void broadcast_input(app::TabRef source, const terminal::view_event::Input& input);

  // --- left sidebar ---
  Sidebar* sidebar() const { return sidebar_; }
  std::optional<SidebarPage> current_sidebar_page() const;
  void show_sidebar_page(SidebarPage page);
  void toggle_left_sidebar();
  // Shows the page, or closes the sidebar when it shows that page already.
  void toggle_sidebar_page(SidebarPage page);

  // --- tool sidebar ---
  ToolSidebar* tool_sidebar() const { return tool_sidebar_; }
  ToolTarget followed_target() const;
  std::optional<SidebarTool> current_tool() const;
  void remember_sidebar_tool(const ToolTarget& target, std::optional<SidebarTool> tool);
  void toggle_tool(SidebarTool tool);
  void toggle_tool_sidebar();
  // Follows the followed terminal: its remembered tool, the dock's width and open state.
  void refresh_tool_panels();
  SidebarWidthKeeper& sidebar_widths() const { return *widths_; }

  // After every change of the hosts data: the command-line server learns the new host
  // list, the tool sidebar and the chrome follow the changed hosts (the workspace
  // observes the hosts store for as long as it lives).
  void on_host_store_changed();
  // Tells the command-line server whether it may serve and gives it the host list; set
  // by whoever attaches the server.
  std::function<void()> refresh_cli_server;

  // --- chrome ---
  TitleBar* title_bar() const { return title_bar_; }
  StatusBar* status_bar() const { return status_bar_; }
  DockSkin* dock_skin() const { return dock_skin_; }
  // The notices feed of the start page.
  promotion::Promotions* promotions() const { return promotions_; }
  // Redraws the title bar, the status bar and the dock's controls.
  void refresh_chrome();
  // On the event loop's next pass, once however often asked before it.
  void refresh_chrome_later();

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

  // --- confirmations (confirmations.h) ---
  // Seams of services still to come: the sync service's agreements and whether a
  // forward runs now (none: not running).
  std::shared_ptr<SyncAgreements> sync_service;
  std::function<bool(hosts::Id)> forward_running;
  // Remote and local terminals open now.
  std::size_t session_tab_count() const { return terminals_.size() + local_terminals_.size(); }

  // --- usage analytics (usage_events.h) ---
  UsageEvents& usage() { return usage_; }

  // --- questions and notices ---
  ConnectionQuestions& questions() const { return *questions_; }
  void show_terminal_notice(app::TabRef tab, const TerminalNotice& notice);
  void show_legacy_algorithms_notice(std::uint64_t key);
  void allow_legacy_algorithms_and_reconnect(std::uint64_t key);
  // Test seams: whether the main window is the active window, and the system
  // notification (false: no service took it, the notice shows in the window).
  std::function<bool()> window_is_active;
  std::function<bool(const DesktopNotice&)> show_system_notice;
  // After the active tab changed (the chrome follows it).
  std::function<void()> on_active_tab_changed;
  // After the broadcast state or its targets changed (the dock's control follows it).
  std::function<void()> on_broadcast_changed;

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<app::TabRef> tab_of(QWidget* panel) const;
  void open_local_tab(std::shared_ptr<terminal::TransportFactory> shell, const hosts::SavedTerminal* saved);
  QWidget* panel_of(app::TabRef tab) const;
  void on_dock_changed();
  void on_tab_changed(QWidget* panel);
  void place(QWidget* panel, std::function<QWidget*(QWidget*)> title, QWidget* focus, TabGroup* group);
  void build_chrome(QLayout* layout);
  void on_splitter_moved();
  // The docks at the given widths (0: hidden), the centre taking the rest of `before`.
  void set_splitter_sizes(const QList<int>& before, int left, int right);
  void on_remote_tab_event(const terminal::RemoteTabEvent& event);
  void on_local_tab_event(const terminal::LocalTabEvent& event);
  void on_explorer_tab_event(std::uint64_t id, const ExplorerEvent& event);
  // Takes the explorer out of the tables and withdraws its questions; it stays alive.
  ExplorerPanel* take_explorer(std::uint64_t id);
  // The same for an explorer that is gone or going: its panel is not touched.
  void forget_explorer(std::uint64_t id);
  friend struct TabEventReactions;
  void on_terminal_removed(app::TabRef tab, hosts::Id host_id);
  void activate_front_tab(TabGroup* group);
  void set_active_tab(app::TabRef tab);
  QString tab_label(app::TabRef tab) const;
  void deliver_system_notice(const DesktopNotice& notice);
  void arrange_broadcast_grid();

  WorkspaceParts parts_;
  DockArea* dock_;
  host::HostPanel* host_panel_;
  std::map<std::uint64_t, terminal::TerminalPanel*> terminals_;
  std::map<std::uint64_t, terminal::LocalTerminalPanel*> local_terminals_;
  std::map<std::uint64_t, hosts::Id> saved_terminal_links_;
  std::map<std::uint64_t, ExplorerPanel*> explorers_;
  std::map<std::uint64_t, std::uint64_t> terminal_explorers_;  // terminal tab -> its Files explorer
  std::uint64_t next_explorer_ = 1;
  PanelTabTables panel_tabs_;
  std::vector<std::filesystem::path> queued_folders_;
  std::uint64_t next_terminal_ = 1;
  std::uint64_t next_local_terminal_ = 1;
  std::optional<app::TabRef> followed_;
  std::vector<startup::OpenLink> kept_links_;
  std::vector<startup::OpenLink> pending_launches_;
  std::shared_ptr<AppLock> lock_;
  std::uint64_t lock_subscription_ = 0;
  cli::CliServer* cli_server_ = nullptr;  // the shell's, which outlives the workspace
  std::optional<app::TabRef> active_;
  // Restoring: the tabs are kept once, when all are back.
  bool restoring_ = false;
  std::optional<std::uint64_t> restored_active_local_;
  // The local tab of the saved terminal last in front.
  std::optional<std::uint64_t> front_saved_tab_;
  std::optional<std::vector<hosts::Id>> kept_remote_;
  std::map<std::uint64_t, std::shared_ptr<ssh::TypedSecretCache>> typed_secrets_;
  std::map<std::uint64_t, std::shared_ptr<terminal::TransportFactory>> factories_;

  std::vector<BroadcastEntry> broadcast_targets_;
  bool broadcast_active_ = false;
  bool chrome_refresh_due_ = false;
  bool broadcast_keys_ = false;
  bool updating_marks_ = false;

  ConnectionQuestions* questions_;
  QSplitter* splitter_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  ToolSidebar* tool_sidebar_ = nullptr;
  SidebarWidthKeeper* widths_ = nullptr;
  TitleBar* title_bar_ = nullptr;
  StatusBar* status_bar_ = nullptr;
  DockSkin* dock_skin_ = nullptr;
  promotion::Promotions* promotions_ = nullptr;
  std::map<hosts::Id, SidebarTool> memory_tools_;  // hosts the store does not hold
  QMetaObject::Connection focus_watch_;
  settings::SettingsStore::Subscription details_watch_ = 0;
  NoticeThrottle notice_times_;
  UsageEvents usage_;
  host::HostStore::Subscription store_watch_ = 0;
  DesktopNotifier desktop_;
};

}  // namespace korvane::workspace
