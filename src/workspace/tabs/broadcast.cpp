// The terminal headers come before any Qt header (see shell/workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/tabs/broadcast.h"

#include "workspace/dock/dock_area.h"
#include "workspace/tabs/terminal_tabs.h"

namespace korvane::workspace {
namespace {

bool connected(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

}  // namespace

Broadcast::Broadcast(const TerminalTabs& tabs, DockArea& dock, QWidget* marks_dispatch_to)
    : tabs_(tabs), dock_(dock), marks_dispatch_to_(marks_dispatch_to) {}

std::vector<BroadcastEntry> Broadcast::candidates() const {
  std::vector<BroadcastEntry> out;
  for (const auto& [key, panel] : tabs_.remotes())
    if (connected(panel->view()))
      out.push_back({app::TabKind::RemoteTerminal, key, panel->view().engine().generation()});
  for (const auto& [key, panel] : tabs_.locals())
    if (connected(panel->view()))
      out.push_back({app::TabKind::LocalTerminal, key, panel->view().engine().generation()});
  return out;
}

void Broadcast::update_marks() {
  updating_marks_ = true;
  const auto now = candidates();
  const std::size_t before = targets_.size();
  drop_stale_targets(targets_, now);
  auto mark_for = [&](app::TabKind kind, std::uint64_t key) -> std::optional<terminal::BroadcastMark> {
    if (!active_) return std::nullopt;
    const auto state = broadcast_state_of_tab(targets_, now, kind, key);
    return terminal::BroadcastMark{marks_dispatch_to_, state.checked, state.available};
  };
  for (const auto& [key, panel] : tabs_.remotes())
    panel->set_broadcast_mark(mark_for(app::TabKind::RemoteTerminal, key));
  for (const auto& [key, panel] : tabs_.locals()) panel->set_broadcast_mark(mark_for(app::TabKind::LocalTerminal, key));
  updating_marks_ = false;
  if (before != targets_.size() && on_changed) on_changed();
}

void Broadcast::changed(const QString& keyboard_at) {
  if (on_changed) on_changed();
  // A tick box or the control toggled from the keyboard keeps it, so that the next one is a
  // Tab away; its title may have been made anew, or moved to another group, meanwhile.
  if (focus_dock_element(dock_, keyboard_at)) return;
  if (focus_active) focus_active();
}

void Broadcast::toggle() {
  const QString keyboard_at = focused_strip_button(dock_);
  targets_.clear();
  active_ = !active_;
  keys_ = false;
  update_marks();
  changed(keyboard_at);
}

void Broadcast::toggle_keys() {
  keys_ = !keys_;
  update_marks();
  // The control that asked keeps no focus: the keys go back to the front terminal.
  changed({});
}

void Broadcast::set_target(app::TabRef tab, bool include) {
  if (!active_) return;
  if (tab.kind != app::TabKind::RemoteTerminal && tab.kind != app::TabKind::LocalTerminal) return;
  const QString keyboard_at = focused_strip_button(dock_);
  std::erase_if(targets_, [&](const BroadcastEntry& e) { return e.kind == tab.kind && e.serial == tab.id; });
  if (include) {
    for (const auto& candidate : candidates())
      if (candidate.kind == tab.kind && candidate.serial == tab.id) targets_.push_back(candidate);
  }
  update_marks();
  if (active_ && targets_.size() >= 2) {
    arrange_grid();
    const auto& first = targets_.front();
    if (QWidget* panel = tabs_.panel({first.kind, first.serial})) dock_.activate(panel);
  }
  changed(keyboard_at);
}

void Broadcast::arrange_grid() {
  std::vector<QWidget*> items;
  for (const auto& t : targets_)
    if (QWidget* panel = tabs_.panel({t.kind, t.serial})) items.push_back(panel);
  if (items.size() < 2) return;
  // Gather every target into the first one's group, then split them off into a grid.
  for (std::size_t i = 1; i < items.size(); ++i)
    if (TabGroup* anchor = dock_.group_of(items[0])) dock_.move_panel(items[i], anchor, DropZone::Center);
  const int columns = broadcast_grid_columns(items.size());
  for (std::size_t i = 1; i < items.size(); ++i) {
    const GridStep step = broadcast_grid_step(i, columns);
    if (TabGroup* anchor = dock_.group_of(items[step.anchor]))
      dock_.move_panel(items[i], anchor, step.right ? DropZone::Right : DropZone::Bottom);
  }
}

void Broadcast::repeat_input(app::TabRef source, const terminal::view_event::Input& input) {
  if (!active_ || !keys_) return;
  update_marks();
  if (!active_ || targets_.size() < 2) return;
  const BroadcastEntry self{source.kind, source.id, input.session};
  if (std::find(targets_.begin(), targets_.end(), self) == targets_.end()) return;
  for (const auto& target : targets_) {
    if (target.kind == source.kind && target.serial == source.id) continue;
    // Written without an event of its own, so the copy is never repeated again.
    if (auto* view = tabs_.view({target.kind, target.serial})) view->write_terminal_input(input.input);
  }
}

}  // namespace korvane::workspace
