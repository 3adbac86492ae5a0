// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/dock_tabs.h"

#include <QApplication>
#include <algorithm>
#include <QPointer>

#include "shared/dialog.h"
#include "workspace/dock/tab_group.h"
#include "workspace/tabs/explorer_tab.h"
#include "workspace/tabs/explorers.h"

namespace korvane::workspace {
namespace {

// The tab group that shows `panel`, with the panel's index in it.
std::optional<std::pair<TabGroup*, int>> place_of(const DockArea& dock, QWidget* panel) {
  TabGroup* group = panel ? dock.group_of(panel) : nullptr;
  if (!group) return std::nullopt;
  const int index = group->index_of(panel);
  if (index < 0) return std::nullopt;
  return std::pair{group, index};
}

}  // namespace

DockTabs::DockTabs(QWidget* owner, DockArea& dock)
    : owner_(owner), dock_(dock), alive_(std::make_shared<DockTabs*>(this)) {}

QWidget* DockTabs::panel_of(app::TabRef tab) const {
  if (QWidget* terminal = terminals_.panel(tab)) return terminal;
  if (tab.kind == app::TabKind::Sftp) return explorers_ ? explorers_->panel(tab.id) : nullptr;
  return panels_.panel(tab);
}

std::optional<app::TabRef> DockTabs::tab_of(QWidget* panel) const {
  if (auto tab = terminals_.tab_of(panel)) return tab;
  if (explorers_)
    if (auto tab = explorers_->tab_of(panel)) return tab;
  return panels_.tab_of(panel);
}

std::vector<app::TabRef> DockTabs::visible_tabs() const {
  std::vector<app::TabRef> out;
  for (TabGroup* group : dock_.groups())
    if (QWidget* front = group->currentWidget())
      if (auto tab = tab_of(front)) out.push_back(*tab);
  return out;
}

terminal::TerminalView* DockTabs::followed_terminal_view() const {
  const auto front = followed_terminal();
  return front ? terminals_.view(*front) : nullptr;
}

std::optional<app::TabRef> DockTabs::followed_terminal() const {
  const auto visible = visible_tabs();
  if (followed_ && std::find(visible.begin(), visible.end(), *followed_) != visible.end()) return followed_;
  for (const auto& tab : visible)
    if (tab.kind == app::TabKind::RemoteTerminal || tab.kind == app::TabKind::LocalTerminal) return tab;
  return std::nullopt;
}

bool DockTabs::host_has_tabs(hosts::Id host_id) const {
  for (const auto& [key, panel] : terminals_.remotes())
    if (static_cast<hosts::Id>(panel->host().id) == host_id) return true;
  if (explorers_)
    for (const auto& [key, panel] : explorers_->panels())
      if (panel->host_id() == host_id) return true;
  return false;
}

void DockTabs::place(QWidget* panel, TitleMaker title, QWidget* focus, TabGroup* group) {
  // A new tab opens where the user works: in the group of the active tab.
  if (!group && active_)
    if (QWidget* front = panel_of(*active_)) group = dock_.group_of(front);
  dock_.add_panel(panel, std::move(title), group);
  focus->setFocus();
  // A new tab is placed in front and focused: it is the active tab.
  if (auto tab = tab_of(panel)) set_active(*tab);
  dock_changed();
}

std::optional<app::TabRef> DockTabs::add_panel(app::TabKind kind, QWidget* panel, TitleMaker title, QWidget* focus,
                                               TabGroup* group) {
  auto tab = panels_.add(kind, panel);
  if (!tab) return std::nullopt;
  place(panel, std::move(title), focus ? focus : panel, group);
  return tab;
}

void DockTabs::activate(app::TabRef tab) {
  QWidget* panel = panel_of(tab);
  if (!panel) return;
  dock_.activate(panel);
  set_active(tab);
  focus_active();
}

void DockTabs::set_active(app::TabRef tab) {
  active_ = tab;
  if (tab.kind == app::TabKind::RemoteTerminal || tab.kind == app::TabKind::LocalTerminal) followed_ = tab;
  if (on_activated) on_activated(tab);
}

// The active tab closed: the tab now in front of its group (or of the first group, if
// its group went with it) takes the keys, so that the status bar and the tab commands
// have a tab again. A group that lost its last tab has left the dock but is deleted only
// on the next pass, so it is looked for among the dock's groups.
void DockTabs::activate_front(TabGroup* group) {
  const auto groups = dock_.groups();
  if (!group || std::find(groups.begin(), groups.end(), group) == groups.end()) {
    if (groups.empty()) return;
    group = groups.front();
  }
  if (QWidget* front = group->currentWidget())
    if (auto tab = tab_of(front)) activate(*tab);
}

void DockTabs::dock_changed() {
  follow_focus();
  if (on_changed) on_changed();
}

void DockTabs::follow_focus() {
  // The tab in front of the group that holds the focus is the active one; a new tab is
  // placed in front and focused, so it becomes active too.
  QWidget* focused = QApplication::focusWidget();
  std::optional<app::TabRef> now;
  for (TabGroup* group : dock_.groups()) {
    QWidget* front = group->currentWidget();
    if (front && focused && (front == focused || front->isAncestorOf(focused))) now = tab_of(front);
  }
  if (!now && active_) {
    // The active tab went behind another tab of its group: that one is active now.
    if (QWidget* panel = panel_of(*active_))
      if (TabGroup* group = dock_.group_of(panel)) now = tab_of(group->currentWidget());
  }
  if (now && now != active_) set_active(*now);
}

void DockTabs::focus_active() {
  if (active_) {
    if (auto* view = terminals_.view(*active_)) return view->setFocus();
    if (auto* files = active_->kind == app::TabKind::Sftp && explorers_ ? explorers_->panel(active_->id) : nullptr)
      if (QWidget* target = files->focus_target()) return target->setFocus();
    if (QWidget* panel = panels_.panel(*active_)) return panel->setFocus();
  }
  if (focus_start_page) focus_start_page();
}

void DockTabs::step_front(int step) {
  if (!active_) return;
  auto place = place_of(dock_, panel_of(*active_));
  if (!place) return;
  const auto [group, index] = *place;
  const int count = group->count();
  if (count < 2) return;
  QWidget* next = group->widget(((index + step) % count + count) % count);
  if (auto tab = tab_of(next)) activate(*tab);
}

void DockTabs::switch_to(std::uint64_t position) {
  if (!active_ || position == 0) return;
  auto place = place_of(dock_, panel_of(*active_));
  if (!place) return;
  TabGroup* group = place->first;
  const int count = group->count();
  const int index = position >= 9 ? count - 1 : int(position) - 1;
  if (index < 0 || index >= count) return;
  if (auto tab = tab_of(group->widget(index))) activate(*tab);
}

void DockTabs::rename_terminal(std::uint64_t key) {
  auto* panel = terminals_.remote(key);
  if (!panel) return;
  QPointer<terminal::TerminalPanel> target(panel);
  std::weak_ptr<DockTabs*> self = alive_;
  shared::open_rename_tab_dialog(
      panel->tab_name(), panel->host().name,
      [self, target](const QString& name) {
        if (!target) return;
        target->set_custom_name(name.isEmpty() ? std::nullopt : std::optional(name));
        if (auto tabs = self.lock()) (*tabs)->focus_active();
      },
      owner_->window());
}

void DockTabs::rename_explorer(std::uint64_t id) {
  auto* tab = explorers_ ? dynamic_cast<ExplorerTab*>(explorers_->panel(id)) : nullptr;
  if (!tab) return;
  auto& view = tab->view();
  const std::optional<QString> custom = view.custom_title();
  view.set_custom_title(std::nullopt);
  const QString plain = view.title();
  view.set_custom_title(custom);
  QPointer<ExplorerTab> target(tab);
  shared::open_rename_tab_dialog(
      custom.value_or(QString()), plain,
      [target](const QString& name) {
        if (auto* const renamed = target.data())
          renamed->view().set_custom_title(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
      },
      owner_);
}

void DockTabs::close_panel(app::TabRef tab) {
  QWidget* panel = panels_.remove(tab);
  if (!panel) return;
  QPointer<TabGroup> group = dock_.group_of(panel);
  dock_.close_panel(panel);
  // As for a terminal: the tab now in front of its group takes over.
  if (active_ == tab) {
    active_.reset();
    activate_front(group);
  }
  dock_changed();
}

void DockTabs::close_in_dock(QWidget* panel, app::TabRef tab, const std::function<void()>& removed) {
  QPointer<TabGroup> group = dock_.group_of(panel);
  const bool was_active = active_ == tab;
  dock_.close_panel(panel);
  if (removed) removed();
  if (was_active) activate_front(group);
}

void DockTabs::close_tabs(app::TabRef tab, app::CloseScope scope) {
  auto place = place_of(dock_, panel_of(tab));
  if (!place) return;
  const auto [group, index] = *place;
  // Chosen first: each close changes the group.
  std::vector<app::TabRef> chosen;
  for (int i = 0; i < group->count(); ++i) {
    const bool take = scope == app::CloseScope::Left     ? i < index
                      : scope == app::CloseScope::Right  ? i > index
                      : scope == app::CloseScope::Others ? i != index
                                                         : true;
    if (!take) continue;
    if (auto other = tab_of(group->widget(i))) chosen.push_back(*other);
  }
  for (const app::TabRef& other : chosen)
    if (close_tab) close_tab(other);
}

void DockTabs::forget_active(app::TabRef tab) {
  if (active_ != tab) return;
  active_.reset();
}

}  // namespace korvane::workspace
