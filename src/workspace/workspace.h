#pragma once

// The window's content: the centre dock with the terminal tabs, the tab tables that name
// every tab by its kind and key, and the operations that open and close terminal tabs.

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/actions/payloads.h"
#include "app/startup/open_link.h"
#include "host/store.h"
#include "settings/store.h"
#include "terminal/local_pty.h"
#include "workspace/transport_providers.h"

namespace korvane::settings {
struct AppContext;
}
namespace korvane::terminal {
class TerminalPanel;
class LocalTerminalPanel;
}  // namespace korvane::terminal

namespace korvane::host {
class HostPanel;
}

namespace korvane::workspace {

class DockArea;
class TabGroup;

// What the bootstrap hands the workspace; all of it lives as long as the workspace.
struct WorkspaceParts {
  std::shared_ptr<host::HostStore> hosts;
  std::shared_ptr<settings::SettingsStore> settings;
  settings::AppContext* context = nullptr;  // null in tests without a settings runtime
  TransportProviders providers;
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
  void open_terminal_tab(hosts::Id host_id, TabGroup* group = nullptr);
  std::shared_ptr<terminal::TransportFactory> start_local_shell() const;
  void open_local_terminal_tab(std::shared_ptr<terminal::TransportFactory> shell);
  // An ssh:// link opens a terminal on a temporary host; other links are kept for later.
  void open_launch_link(startup::OpenLink link);
  const std::vector<startup::OpenLink>& kept_links() const { return kept_links_; }

  void close_terminal(std::uint64_t key);
  void close_local_terminal(std::uint64_t key);

  DockArea* dock() const { return dock_; }
  // The hosts page of the left sidebar.
  host::HostPanel* host_panel() const { return host_panel_; }
  const std::shared_ptr<settings::SettingsStore>& settings() const { return parts_.settings; }
  terminal::TerminalPanel* terminal_panel(std::uint64_t key) const;
  terminal::LocalTerminalPanel* local_terminal_panel(std::uint64_t key) const;
  const std::shared_ptr<host::HostStore>& hosts() const { return parts_.hosts; }
  // The active tab of every group in the dock's order; panels of no table are left out.
  std::vector<app::TabRef> visible_tab_keys() const;
  // The followed terminal when it is still in front, else the first terminal in front.
  std::optional<app::TabRef> followed_terminal_tab() const;

 private:
  std::optional<app::TabRef> tab_of(QWidget* panel) const;
  void on_dock_changed();
  void place(QWidget* panel, std::function<QWidget*(QWidget*)> title, QWidget* focus, TabGroup* group);

  WorkspaceParts parts_;
  DockArea* dock_;
  host::HostPanel* host_panel_;
  std::map<std::uint64_t, terminal::TerminalPanel*> terminals_;
  std::map<std::uint64_t, terminal::LocalTerminalPanel*> local_terminals_;
  std::uint64_t next_terminal_ = 1;
  std::uint64_t next_local_terminal_ = 1;
  std::optional<app::TabRef> followed_;
  std::vector<startup::OpenLink> kept_links_;
};

}  // namespace korvane::workspace
