/*
 * Shows one tool at a time for the terminal in front, under a title row with the tool's name, its
 * host and its buttons. State changes come in through show_tool() and follow_target(), which store
 * the new state, tell the panels, fetch the files panel for the target and then render. Each tool
 * has a page in a stack, a placeholder until set_tool_panel() replaces it, while the Files page is
 * supplied from outside through files_for. Free functions decide which tools suit a target.
 */
#include "workspace/chrome/tool_sidebar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/i18n.h"
#include "settings/changes.h"
#include "shared/elided_label.h"
#include "shared/empty_state.h"
#include "shared/icon.h"
#include "shared/keys_order.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/plain_text.h"
#include "terminal/qt/terminal_view.h"
#include "tool_panel/sidebar_tool.h"
#include "ui/element_id.h"
#include "workspace/chrome/sidebar_widths.h"

namespace korvane::workspace {

using analytics::UsageCounter;
using settings::kSidebarToolCount;
using settings::SidebarTool;
namespace {

// Indexed by the enum's value, so the rows must stand in the order of SidebarTool. The array's
// size catches a row too many, but not two that are swapped.
constexpr std::array<SidebarToolInfo, kSidebarToolCount> kTools{{
    {"tool-snippets", UsageCounter::ToolSnippets},
    {"tool-history", UsageCounter::ToolHistory},
    {"tool-files", UsageCounter::ToolFiles},
    {"tool-assistant", UsageCounter::ToolAssistant},
    {"tool-tmux", UsageCounter::ToolTmux},
    {"tool-docker", UsageCounter::ToolDocker},
    {"tool-kubernetes", UsageCounter::ToolKubernetes},
    {"tool-services", UsageCounter::ToolServices},
    {"tool-processes", UsageCounter::ToolProcesses},
    {"tool-connections", UsageCounter::ToolNetstat},
    {"tool-monitor", UsageCounter::ToolMonitor},
    {"tool-gpu", UsageCounter::ToolGpu},
    {"tool-projects", UsageCounter::ToolProjects},
}};

// Rests on the enum's order: each value up to and including Linux counts as Linux, so where a new
// value is inserted matters.
bool is_linux(hosts::OsKind os) {
  return static_cast<int>(os) <= static_cast<int>(hosts::OsKind::Linux);
}

// The cases narrow in order. Without SSH just Snippets is left, and an external terminal over SSH
// adds Assistant. Linux gets everything, Windows three tools.
bool allowed(const ToolTarget& target, SidebarTool tool) {
  if (target.external || !target.ssh)
    return tool == SidebarTool::Snippets || (tool == SidebarTool::Assistant && target.ssh);
  if (target.os && is_linux(*target.os)) return true;
  if (target.os == hosts::OsKind::Windows)
    return tool == SidebarTool::Snippets || tool == SidebarTool::Files || tool == SidebarTool::Assistant;
  // Reached when the system is unknown or neither Linux nor Windows. The enum's order decides:
  // Docker and Kubernetes pass, while Services, Processes and Gpu come later and do not.
  return static_cast<int>(tool) <= static_cast<int>(SidebarTool::Kubernetes);
}

}  // namespace

const SidebarToolInfo& tool_info(SidebarTool tool) {
  return kTools[static_cast<int>(tool)];
}

// Each kind but LocalTerminal becomes a remote reference, even None, so check the kind before
// relying on the result.
app::TabRef ToolTarget::tab() const {
  return {kind == Kind::LocalTerminal ? app::TabKind::LocalTerminal : app::TabKind::RemoteTerminal, tab_key};
}

// Decides whether follow_target() has work to do. A remote system that goes from unknown to Linux
// makes the targets differ, so the panels hear of it; two None targets are equal whatever else
// they hold.
bool ToolTarget::same_as(const ToolTarget& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::None: return true;
    case Kind::LocalTerminal: return tab_key == o.tab_key;
    case Kind::Terminal:
      return ssh == o.ssh && external == o.external && view == o.view && host_name == o.host_name && os == o.os &&
             history_file == o.history_file;
  }
  return false;
}

// Combines the user's choice of tools with what the target can run, in display order. It does not
// ask whether a panel is installed; offers() answers that.
std::vector<SidebarTool> sidebar_tools(const ToolTarget& target, const settings::SidebarTools& shown) {
  std::vector<SidebarTool> out;
  if (target.kind == ToolTarget::Kind::None) return out;
  if (target.kind == ToolTarget::Kind::LocalTerminal) {
    for (SidebarTool tool : {SidebarTool::Snippets, SidebarTool::Projects, SidebarTool::Files})
      if (settings::sidebar_tool_shown(shown, tool)) out.push_back(tool);
    return out;
  }
  // Stops at Gpu, which leaves out Projects, the entry after it: that tool is listed for local
  // terminals alone.
  for (int i = 0; i <= static_cast<int>(SidebarTool::Gpu); ++i) {
    const SidebarTool tool(static_cast<SidebarTool>(i));
    if (settings::sidebar_tool_shown(shown, tool) && allowed(target, tool)) out.push_back(tool);
  }
  return out;
}

ToolSidebar::ToolSidebar(QWidget* parent) : QWidget(parent) {
  ui::set_element_id(this, "tool-sidebar-0");
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  title_ = new QWidget(this);
  ui::set_element_id(title_, "tool-sidebar-title");
  // The tool's own buttons stand in it, over the tool's bars: the window's toasts keep clear of
  // it as they do of those.
  shared::mark_toast_bar(title_, shared::ToastBar::Top);
  auto* row = new QHBoxLayout(title_);
  const int gap = shared::kit_style().px(0.25);
  row->setContentsMargins(shared::kit_style().px(0.75), gap * 2, gap * 2, gap * 2);
  row->setSpacing(gap);
  title_icon_ = new shared::IconView(tool_panel::tool_icon(tool_), "foreground", title_);
  // The tool's name and the host are cut with "…" where the sidebar is narrow; the title's
  // tooltip gives them whole.
  title_label_ = new shared::ElidedLabel("tool-sidebar-tool", {}, title_);
  title_dot_ = shared::plain_label(QStringLiteral("·"), title_);
  title_host_ = new shared::ElidedLabel("tool-sidebar-host", {}, title_);
  for (QLabel* label : {title_label_, title_host_})
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  for (QLabel* muted : {title_dot_, static_cast<QLabel*>(title_host_)}) shared::set_tone(muted, "muted");
  row->addWidget(title_icon_);
  row->addWidget(title_label_);
  row->addWidget(title_dot_);
  // The stretch gives the host the spare width, which keeps the icon and the tool's name together
  // on the left.
  row->addWidget(title_host_, 1);
  column->addWidget(title_);

  body_ = new QWidget(this);
  stack_ = new QStackedLayout(body_);
  // Added first, so it is the stack's current page from the start; it also stands in when there is
  // no target or no files panel.
  nothing_ = new QWidget(body_);
  stack_->addWidget(nothing_);
  // Gives every tool a page, so panels_ holds no null and set_tool_panel() has something to
  // replace for any tool.
  for (int i = 0; i < kSidebarToolCount; ++i) {
    const SidebarTool tool(static_cast<SidebarTool>(i));
    auto* empty = new shared::EmptyState("tool-empty-" + std::string(settings::sidebar_tool_name(tool)),
                                         tool_panel::tool_icon(tool), tool_panel::tool_kind_label(tool), {}, body_);
    panels_[i] = empty;
    stack_->addWidget(empty);
  }
  column->addWidget(body_, 1);
  // Needs the title widgets and the pages built above.
  render();
}

// The sidebar takes over the panel and deletes the one it replaces, so pointers to the earlier one
// must not be kept.
void ToolSidebar::set_tool_panel(SidebarTool tool, QWidget* panel) {
  const int i = static_cast<int>(tool);
  QWidget* old = panels_[i];
  stack_->addWidget(panel);
  stack_->removeWidget(old);
  delete old;
  // Must be swapped before update_tool_panels() walks the array, which would otherwise reach the
  // deleted widget.
  panels_[i] = panel;
  update_tool_panels();
  render();
}

// The earlier files panel is taken out of the stack but not deleted, so its provider can hand it
// back later. Null is allowed and shows the blank page.
void ToolSidebar::set_files_panel(QWidget* panel) {
  if (files_panel_ == panel) return;
  if (holds_focus()) setFocus();
  if (files_panel_) stack_->removeWidget(files_panel_);
  files_panel_ = panel;
  if (panel) stack_->addWidget(panel);
  render();
}

void ToolSidebar::show_tool(SidebarTool tool) {
  if (tool == tool_) return;
  // The focus must not stay on a panel that goes out of sight.
  if (holds_focus()) setFocus();
  // Stored before the panels are told, because each one's shown flag is worked out from it. A
  // panel made on first show is created in that call, so render() can already measure it.
  tool_ = tool;
  update_tool_panels();
  refresh_files();
  render();
}

void ToolSidebar::reload_tool(SidebarTool tool) {
  if (auto* panel = dynamic_cast<tool_panel::ToolPanel*>(panels_[static_cast<int>(tool)])) panel->reload();
}

// Goes to the panels of all tools, not just the one in sight. Placeholders fail the cast and are
// skipped, and so is Files, whose real panel is not in this array.
void ToolSidebar::forget_terminal(const app::TabRef& tab) {
  for (QWidget* widget : panels_)
    if (auto* panel = dynamic_cast<tool_panel::ToolPanel*>(widget)) panel->forget(tab);
}

void ToolSidebar::terminal_connected(const app::TabRef& tab) {
  for (QWidget* widget : panels_)
    if (auto* panel = dynamic_cast<tool_panel::ToolPanel*>(widget)) panel->connected(tab);
}

// The panel target is worked out first, since update_tool_panels() passes it on.
void ToolSidebar::follow_target(const ToolTarget& target, bool shown) {
  if (target.same_as(target_) && shown == shown_) return;
  target_ = target;
  shown_ = shown;
  update_panel_target();
  update_tool_panels();
  refresh_files();
  render();
}

void ToolSidebar::refresh_files() {
  // The second argument says whether Files is in sight. set_files_panel() returns early for an
  // unchanged panel, so callers still render themselves.
  if (files_for) set_files_panel(files_for(target_, shown_ && tool_ == SidebarTool::Files));
}

bool ToolSidebar::holds_focus() const {
  QWidget* focused = QApplication::focusWidget();
  // The sidebar itself does not count: it is where the focus is parked when a child is about to
  // go.
  return focused && focused != this && isAncestorOf(focused);
}

void ToolSidebar::update_panel_target() {
  // The panels read only over SSH.
  if (target_.kind != ToolTarget::Kind::Terminal || !target_.view || !target_.ssh) {
    panel_target_.reset();
    return;
  }
  // Keeps the port while tab and view are the same; another view in the same tab gets a new one.
  // port_view_ may be out of date after a reset, but panel_target_ is tested first.
  if (panel_target_ && panel_target_->tab == target_.tab() && port_view_ == target_.view) return;
  panel_target_ = tool_panel::PanelTarget{tool_panel::terminal_port(*target_.view), target_.tab()};
  port_view_ = target_.view;
}

// Tells each panel, with shown true for one at most, so those leaving sight learn of it too.
// follow_panels runs afterwards, for panels that need more of the target than this.
void ToolSidebar::update_tool_panels() {
  for (int i = 0; i < kSidebarToolCount; ++i)
    if (auto* panel = dynamic_cast<tool_panel::ToolPanel*>(panels_[i]))
      panel->follow({panel_target_, shown_ && tool_ == SidebarTool(i), target_.history_file});
  if (follow_panels) follow_panels(target_);
}

void ToolSidebar::render() {
  // Without a target the id is "tool-sidebar-0", as set in the constructor. With key 3 a remote
  // terminal gives "tool-sidebar-3" and a local one "tool-sidebar-local-3", so equal keys of the
  // two kinds do not clash.
  const std::uint64_t key = target_.kind == ToolTarget::Kind::None ? 0 : target_.tab_key;
  ui::set_element_id(this, (target_.kind == ToolTarget::Kind::LocalTerminal ? "tool-sidebar-local-" : "tool-sidebar-") +
                               std::to_string(key));
  render_title();
  QWidget* content = nothing_;
  if (target_.kind != ToolTarget::Kind::None) {
    if (tool_ == SidebarTool::Files)
      content = files_panel_ ? files_panel_.data() : nothing_;
    else
      content = panels_[static_cast<int>(tool_)];
  }
  // Comes before updateGeometry(), because minimumSizeHint() reads the current page.
  stack_->setCurrentWidget(content);
  // The splitter asks again how wide the sidebar must be.
  updateGeometry();
  refresh_title_buttons();
}

// Takes the width from the current page alone. The stack's own minimum covers all its pages, so a
// wide panel out of sight would keep the sidebar wide.
QSize ToolSidebar::minimumSizeHint() const {
  const QWidget* shown = stack_->currentWidget();
  const int needed = shown ? shown->minimumSizeHint().width() : 0;
  return {std::max(kRightMinimum, needed), QWidget::minimumSizeHint().height()};
}

void ToolSidebar::render_title() {
  const QString label = tool_panel::tool_kind_label(tool_);
  setAccessibleName(label);
  title_icon_->set_icon(tool_panel::tool_icon(tool_));
  title_label_->set_full_text(label);
  const bool remote = target_.kind == ToolTarget::Kind::Terminal;
  title_dot_->setVisible(remote);
  title_host_->setVisible(remote);
  title_host_->set_full_text(target_.host_name);
  // For Docker on a host named db1 this gives "Docker · db1"; for a local terminal just the tool's
  // name.
  const QString whole = remote ? label + QStringLiteral(" · ") + target_.host_name : label;
  title_->setAccessibleName(whole);
  title_->setToolTip(whole);
}

// A switch of language names the tool shown now in the new one; its buttons are built again
// with their tooltips.
void ToolSidebar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Other changes, such as style or font, must not rebuild the buttons.
  if (event->type() != QEvent::LanguageChange) return;
  render_title();
  refresh_title_buttons();
}

// Builds the row anew on each call instead of updating it. Files gets its buttons from
// files_buttons and needs its panel to be there; other tools ask tool_buttons. Without a target,
// or when the hook returns null, the row has no buttons.
void ToolSidebar::refresh_title_buttons() {
  QWidget* files =
      tool_ == SidebarTool::Files && target_.kind != ToolTarget::Kind::None ? files_panel_.data() : nullptr;
  // A button that had the focus hands it to its successor of the same id.
  QWidget* focused = QApplication::focusWidget();
  // Empty when the focus is elsewhere, in which case the new buttons must not take it.
  const QString focused_id =
      title_buttons_ && focused && title_buttons_->isAncestorOf(focused) ? focused->objectName() : QString();
  if (title_buttons_) {
    if (!focused_id.isEmpty()) setFocus();
    // Delete the buttons later, because the click that changed the state may still be
    // running in one of them.
    title_buttons_->hide();
    // Leaves the title at once, so the old buttons hold no place in its row while they wait to be
    // deleted.
    title_buttons_->setParent(nullptr);
    title_buttons_->deleteLater();
  }
  title_buttons_ = files && files_buttons ? files_buttons(files, title_) : nullptr;
  if (tool_ != SidebarTool::Files && target_.kind != ToolTarget::Kind::None && tool_buttons)
    title_buttons_ = tool_buttons(tool_, title_);
  if (!title_buttons_) return;
  title_->layout()->addWidget(title_buttons_);
  title_buttons_->show();
  // Tab goes from the buttons on into the panel they act on, however late either was made.
  shared::keys_before(title_buttons_, stack_->currentWidget());
  // If the new row lacks that button or has it disabled, the focus stays on the sidebar, where it
  // was parked above.
  if (focused_id.isEmpty()) return;
  if (auto* again = title_buttons_->findChild<QWidget*>(focused_id); again && again->isEnabled()) again->setFocus();
}

}  // namespace korvane::workspace

namespace korvane::workspace {

// Files depends on its provider being set. For the others an installed slot is enough even before
// its panel is made, so Kubernetes is offered before its first show; a placeholder is not a
// ToolPanel and gives false.
bool ToolSidebar::offers(SidebarTool tool) const {
  if (tool == SidebarTool::Files) return bool(files_for);
  return dynamic_cast<tool_panel::ToolPanel*>(tool_panel(tool)) != nullptr;
}

}  // namespace korvane::workspace
