#pragma once

// The right-hand sidebar: which tools are offered for the terminal it follows, where the
// user's last choice is remembered, and the view that shows one tool's panel under a
// title naming the tool and the host. The tool panels come from their own modules
// (set_tool_panel, see tool_panels.h) and keep the tool_panel::ToolPanel contract; until
// one is given, its tool shows an empty state.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/usage.h"
#include "app/actions/payloads.h"
#include "hosts/model/records.h"
#include "settings/settings.h"
#include "settings/sidebar_tool.h"
#include "tool_panel/tool_panel.h"

class QEvent;
class QLabel;
class QStackedLayout;
class QHBoxLayout;

namespace korvane::shared {
class ElidedLabel;
class IconView;
}  // namespace korvane::shared
namespace korvane::terminal {
class TerminalView;
}

namespace korvane::workspace {

// A tool's name, stored in settings and the hosts database, is `settings::sidebar_tool_name`;
// its icon is `tool_icon`.
struct SidebarToolInfo {
  std::string_view button_id;     // its button in the tool switch
  analytics::UsageCounter usage;  // the usage feature of turning it on
};
const SidebarToolInfo& tool_info(settings::SidebarTool tool);

// What the sidebar follows.
struct ToolTarget {
  enum class Kind : std::uint8_t { None, LocalTerminal, Terminal };
  Kind kind = Kind::None;
  std::uint64_t tab_key = 0;
  QPointer<terminal::TerminalView> view;  // remote terminals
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
std::vector<settings::SidebarTool> sidebar_tools(const ToolTarget& target, const settings::SidebarTools& shown);

class ToolSidebar : public QWidget {
 public:
  explicit ToolSidebar(QWidget* parent = nullptr);

  settings::SidebarTool tool() const { return tool_; }
  bool shown() const { return shown_; }
  const ToolTarget& target() const { return target_; }

  // A panel for a tool in place of its empty state; a panel that is also a
  // tool_panel::ToolPanel is told what to follow.
  void set_tool_panel(settings::SidebarTool tool, QWidget* panel);
  QWidget* tool_panel(settings::SidebarTool tool) const { return panels_[static_cast<int>(tool)]; }
  // Whether the tool has a panel to show: the switch offers no tool that would show nothing.
  bool offers(settings::SidebarTool tool) const;
  // The Files tool's explorer of the followed terminal; none shows an empty area.
  void set_files_panel(QWidget* panel);
  QWidget* files_panel() const { return files_panel_; }
  // Asked for the Files tool's explorer whenever the target or the tool changes; `make`
  // is set while the Files tool shows, and only then is a missing explorer built.
  std::function<QWidget*(const ToolTarget& target, bool make)> files_for;
  // The Files tool's buttons at the end of the title row, built from its explorer; when
  // this is not set, the row has no buttons.
  std::function<QWidget*(QWidget* files_panel, QWidget* parent)> files_buttons;
  // Another tool's buttons at the end of the title row; when this is not set, the row has
  // no buttons.
  std::function<QWidget*(settings::SidebarTool tool, QWidget* parent)> tool_buttons;
  // Told the whole target each time the panels are told theirs, for the panels that
  // follow more of it than its port.
  std::function<void(const ToolTarget& target)> follow_panels;
  // Builds those buttons again (the explorer's state changed).
  void refresh_title_buttons();

  void show_tool(settings::SidebarTool tool);
  void reload_tool(settings::SidebarTool tool);
  void follow_target(const ToolTarget& target, bool shown);
  void forget_terminal(const app::TabRef& tab);
  void terminal_connected(const app::TabRef& tab);
  bool holds_focus() const;
  // As wide as the panel it shows needs (a row of tabs read whole), and never narrower than
  // the sidebar's own least width: what the panels it hides need is not asked for.
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend struct ToolSidebarWatch;  // the tests' look at its title row (testing/)
  void update_tool_panels();
  void update_panel_target();
  void refresh_files();
  void render();
  // The title row's tool name in the current language, and the host beside it.
  void render_title();

  settings::SidebarTool tool_ = settings::SidebarTool::Snippets;
  bool shown_ = false;
  ToolTarget target_;
  // What the panels follow: one port per terminal view, so that they see the same target.
  std::optional<tool_panel::PanelTarget> panel_target_;
  QPointer<terminal::TerminalView> port_view_;
  QWidget* title_;
  shared::IconView* title_icon_;
  shared::ElidedLabel* title_label_;
  QLabel* title_dot_;
  shared::ElidedLabel* title_host_;
  QPointer<QWidget> title_buttons_;
  QWidget* body_;
  QStackedLayout* stack_;
  QWidget* nothing_;  // no target, or Files without an explorer
  std::array<QWidget*, settings::kSidebarToolCount> panels_{};
  QPointer<QWidget> files_panel_;
};

}  // namespace korvane::workspace
