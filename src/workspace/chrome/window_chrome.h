#pragma once

// The chrome around the centre dock: the title bar, the left sidebar and the tool
// sidebar in one splitter with the dock, the status bar, the dock's start page and
// broadcast control; and the tool sidebar's following of the followed terminal.

#include <QList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "analytics/usage.h"
#include "app/actions/payloads.h"
#include "hosts/model/records.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/status_bar.h"
#include "workspace/chrome/title_bar.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"

class QSplitter;
class QVBoxLayout;
class QWidget;

namespace korvane::host {
class HostStore;
}
namespace korvane::settings {
class SettingsStore;
struct AppContext;
}  // namespace korvane::settings
namespace korvane::promotion {
class Promotions;
}

namespace korvane::workspace {

class Broadcast;
class CentrePane;
class DockArea;
class DockSkin;
class SidebarWidthKeeper;
class StatusBar;
class TerminalTabs;
class TitleBar;
class ToolSwitch;

// What the chrome reads of the window: its settings, hosts and tabs.
struct ChromeSources {
  std::shared_ptr<settings::SettingsStore> settings;
  std::shared_ptr<host::HostStore> hosts;
  settings::AppContext* context = nullptr;
  const TerminalTabs* tabs = nullptr;
  const Broadcast* broadcast = nullptr;
  // One use of a feature (the tool switched on); none: not counted.
  std::function<void(analytics::UsageCounter)> count_usage;
  // What the window's services offer the tool panels.
  PanelBackends panel_backends;
  // The window's syntax threads, for the tool panels' code editors.
  std::shared_ptr<base::Executor> parse_workers;
};

class WindowChrome {
 public:
  // Builds the chrome in `layout` of `owner` (the workspace, the widgets' parent) around `dock`.
  WindowChrome(QWidget* owner, QVBoxLayout* layout, DockArea& dock, ChromeSources sources);
  ~WindowChrome();
  WindowChrome(const WindowChrome&) = delete;
  WindowChrome& operator=(const WindowChrome&) = delete;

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
  std::optional<settings::SidebarTool> current_tool() const;
  void remember_sidebar_tool(const ToolTarget& target, std::optional<settings::SidebarTool> tool);
  void toggle_tool(settings::SidebarTool tool);
  void toggle_tool_sidebar();
  // Follows the followed terminal: its remembered tool, the dock's width and open state.
  void refresh_tool_panels();
  SidebarWidthKeeper& sidebar_widths() const { return *widths_; }

  StatusBar* status_bar() const { return status_bar_; }
  DockSkin* dock_skin() const { return dock_skin_; }
  // Puts the compose pane under the dock.
  void set_compose_pane(QWidget* pane);
  // Redraws the title bar, the status bar and the dock's controls.
  void refresh();
  // Refreshes on the event loop's next pass, and only once, however often it was asked
  // before then.
  void refresh_later();
  // The title bar's count of running forwards; none: nothing runs.
  void set_forward_count(std::function<unsigned()> count) { forward_count_ = std::move(count); }
  void set_update_badge(std::function<std::optional<UpdateBadge>()> badge) { update_badge_ = std::move(badge); }
  // The window closes: nothing is redrawn any more.
  void stop();

  // The window's tabs as the chrome follows them: the active tab, the followed terminal
  // tab, a tab's panel, and the keys back to the active terminal.
  std::function<std::optional<app::TabRef>()> active_tab;
  std::function<std::optional<app::TabRef>()> followed_tab;
  std::function<QWidget*(app::TabRef)> panel_of;
  // The status of an editor tab in front.
  std::function<std::optional<WorkspaceStatus>(app::TabRef)> editor_status;
  std::function<std::optional<WorkspaceStatus>(app::TabRef)> explorer_status;
  std::function<void()> focus_active;

 private:
  friend struct WindowChromeWatch;  // the tests' look at its parts (testing/)
  void refresh_tool_switch(bool compact);
  void build(QVBoxLayout* layout);
  // After the user dragged handle `index` (1: the hosts sidebar's, 2: the tool sidebar's).
  void on_splitter_moved(int index);
  // The docks at the given widths (0: hidden), the centre taking the rest of `before`.
  // The dock that opens (or changes its panel) gives way where the centre cannot.
  enum class Opening { None, Left, Right };
  void set_splitter_sizes(const QList<int>& before, int left, int right, Opening opening = Opening::None);
  std::optional<app::TabRef> active() const { return active_tab ? active_tab() : std::nullopt; }
  void give_focus_back() const {
    if (focus_active) focus_active();
  }

  QWidget* owner_;
  QVBoxLayout* centre_ = nullptr;  // the dock, then the compose pane
  CentrePane* centre_pane_ = nullptr;
  DockArea& dock_;
  ChromeSources sources_;
  QSplitter* splitter_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  ToolSidebar* tool_sidebar_ = nullptr;
  ToolSwitch* tool_switch_ = nullptr;
  SidebarWidthKeeper* widths_ = nullptr;
  TitleBar* title_bar_ = nullptr;
  StatusBar* status_bar_ = nullptr;
  DockSkin* dock_skin_ = nullptr;
  promotion::Promotions* promotions_ = nullptr;
  std::map<hosts::Id, settings::SidebarTool> memory_tools_;  // hosts the store does not hold
  bool refresh_due_ = false;
  std::uint64_t compact_watch_ = 0;
  std::function<unsigned()> forward_count_;
  std::function<std::optional<UpdateBadge>()> update_badge_;
};

}  // namespace korvane::workspace
