#pragma once

// The right-hand sidebar: which tools are offered for the terminal it follows, where the
// user's last choice is remembered, and the view that shows one tool's panel under a
// title naming the tool and the host. The tool panels come from their own modules
// (set_tool_panel); until one is given, its tool shows an empty state.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/actions/payloads.h"
#include "hosts/model/records.h"
#include "settings/settings.h"
#include "workspace/tool_sidebar/sidebar_tool.h"

class QLabel;
class QStackedLayout;
class QHBoxLayout;

namespace korvane::shared {
class IconView;
}

namespace korvane::workspace {

// A tool's name, stored in settings and the hosts database, is `settings::sidebar_tool_name`;
// its icon is `tool_icon`.
struct SidebarToolInfo {
  std::string_view button_id;  // its button in the tool switch
  std::string_view usage;      // the usage feature of turning it on
};
const SidebarToolInfo& tool_info(SidebarTool tool);

// What the sidebar follows.
struct ToolTarget {
  enum class Kind : std::uint8_t { None, LocalTerminal, Terminal };
  Kind kind = Kind::None;
  std::uint64_t tab_key = 0;
  QPointer<QWidget> view;  // the terminal's view (remote terminals)
  hosts::Id host_id = 0;
  std::optional<std::string> history_file;
  QString host_name;
  std::optional<hosts::OsKind> os;
  bool external = false;  // the terminal carries only its shell
  bool ssh = true;
  bool same_as(const ToolTarget& other) const;
  // The terminal's tab: local and remote terminals are numbered apart.
  app::TabRef tab() const;
};

// The tools offered for the target, in their fixed order.
std::vector<SidebarTool> sidebar_tools(const ToolTarget& target, const settings::SidebarTools& shown);

// A tool panel of a later module: it learns which terminal to work on and whether it
// is the one shown (only that one polls its host).
class ToolPanelHost {
 public:
  virtual ~ToolPanelHost() = default;
  virtual void follow_terminal(const ToolTarget& target, bool shown) = 0;
  // Loads again now (after a command of the panel changed the host).
  virtual void reload() {}
  // The terminal's tab closed: what the panel kept for it goes.
  virtual void forget_terminal(const app::TabRef& /*tab*/) {}
};

class ToolSidebar : public QWidget {
 public:
  explicit ToolSidebar(QWidget* parent = nullptr);

  SidebarTool tool() const { return tool_; }
  bool shown() const { return shown_; }
  const ToolTarget& target() const { return target_; }
  // The title row of the dock ("tool-sidebar-title").
  QWidget* title() const { return title_; }

  // A panel for a tool in place of its empty state; a panel that is also a
  // ToolPanelHost is told what to follow.
  void set_tool_panel(SidebarTool tool, QWidget* panel);
  QWidget* tool_panel(SidebarTool tool) const { return panels_[static_cast<int>(tool)]; }
  // Whether the tool has a panel to show: the switch offers no tool that would show nothing.
  bool offers(SidebarTool tool) const;
  // The Files tool's explorer of the followed terminal; none shows an empty area.
  void set_files_panel(QWidget* panel);
  QWidget* files_panel() const { return files_panel_; }
  // Asked for the Files tool's explorer whenever the target or the tool changes; `make`
  // is set while the Files tool shows, and only then is a missing explorer built.
  std::function<QWidget*(const ToolTarget& target, bool make)> files_for;
  // The Files tool's buttons at the end of the title row, built from its explorer; none
  // leaves the row without.
  std::function<QWidget*(QWidget* files_panel, QWidget* parent)> files_buttons;
  // Builds those buttons again (the explorer's state changed).
  void refresh_title_buttons();

  void show_tool(SidebarTool tool);
  void reload_tool(SidebarTool tool);
  void follow_target(const ToolTarget& target, bool shown);
  void forget_terminal(const app::TabRef& tab);
  bool holds_focus() const;

 private:
  void update_tool_panels();
  void refresh_files();
  void render();

  SidebarTool tool_ = SidebarTool::Snippets;
  bool shown_ = false;
  ToolTarget target_;
  QWidget* title_;
  shared::IconView* title_icon_;
  QLabel* title_label_;
  QLabel* title_dot_;
  QLabel* title_host_;
  QPointer<QWidget> title_buttons_;
  QWidget* body_;
  QStackedLayout* stack_;
  QWidget* nothing_;  // no target, or Files without an explorer
  std::array<QWidget*, kSidebarToolCount> panels_{};
  QPointer<QWidget> files_panel_;
};

}  // namespace korvane::workspace
