// Input broadcast: the checked terminals, the marks on their tabs, the repeat of typed
// input and the tiling of the checked tabs.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/workspace.h"

#include "shared/notifications.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {

bool connected(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

}  // namespace

std::vector<BroadcastEntry> Workspace::broadcast_candidates() const {
  std::vector<BroadcastEntry> out;
  for (const auto& [key, panel] : terminals_)
    if (connected(panel->view()))
      out.push_back({app::TabKind::RemoteTerminal, key, panel->view().engine().generation()});
  for (const auto& [key, panel] : local_terminals_)
    if (connected(panel->view()))
      out.push_back({app::TabKind::LocalTerminal, key, panel->view().engine().generation()});
  return out;
}

void Workspace::update_broadcast_marks() {
  updating_marks_ = true;
  const auto candidates = broadcast_candidates();
  const std::size_t before = broadcast_targets_.size();
  drop_stale_targets(broadcast_targets_, candidates);
  auto mark_for = [&](app::TabKind kind, std::uint64_t key) -> std::optional<terminal::BroadcastMark> {
    if (!broadcast_active_) return std::nullopt;
    const auto state = broadcast_state_of_tab(broadcast_targets_, candidates, kind, key);
    return terminal::BroadcastMark{this, state.checked, state.available};
  };
  for (const auto& [key, panel] : terminals_) panel->set_broadcast_mark(mark_for(app::TabKind::RemoteTerminal, key));
  for (const auto& [key, panel] : local_terminals_)
    panel->set_broadcast_mark(mark_for(app::TabKind::LocalTerminal, key));
  updating_marks_ = false;
  if (before != broadcast_targets_.size() && on_broadcast_changed) on_broadcast_changed();
}

void Workspace::toggle_broadcast() {
  broadcast_targets_.clear();
  broadcast_active_ = !broadcast_active_;
  broadcast_keys_ = false;
  update_broadcast_marks();
  if (on_broadcast_changed) on_broadcast_changed();
  if (active_)
    if (auto* view = terminal_view_of_tab(*active_)) view->setFocus();
}

void Workspace::toggle_broadcast_keys() {
  broadcast_keys_ = !broadcast_keys_;
  update_broadcast_marks();
  if (on_broadcast_changed) on_broadcast_changed();
}

void Workspace::set_broadcast_target(app::TabRef tab, bool include) {
  if (!broadcast_active_) return;
  if (tab.kind != app::TabKind::RemoteTerminal && tab.kind != app::TabKind::LocalTerminal) return;
  std::erase_if(broadcast_targets_, [&](const BroadcastEntry& e) { return e.kind == tab.kind && e.serial == tab.id; });
  if (include) {
    for (const auto& candidate : broadcast_candidates())
      if (candidate.kind == tab.kind && candidate.serial == tab.id) broadcast_targets_.push_back(candidate);
  }
  update_broadcast_marks();
  if (broadcast_active_ && broadcast_targets_.size() >= 2) {
    arrange_broadcast_grid();
    const auto& first = broadcast_targets_.front();
    if (QWidget* panel = panel_of({first.kind, first.serial})) dock_->activate(panel);
  }
  if (on_broadcast_changed) on_broadcast_changed();
  if (active_)
    if (auto* view = terminal_view_of_tab(*active_)) view->setFocus();
}

void Workspace::arrange_broadcast_grid() {
  std::vector<QWidget*> items;
  for (const auto& t : broadcast_targets_)
    if (QWidget* panel = panel_of({t.kind, t.serial})) items.push_back(panel);
  if (items.size() < 2) return;
  // Gather every target into the first one's group, then split them off into a grid.
  for (std::size_t i = 1; i < items.size(); ++i)
    if (TabGroup* anchor = dock_->group_of(items[0])) dock_->move_panel(items[i], anchor, DropZone::Center);
  const int columns = broadcast_grid_columns(items.size());
  for (std::size_t i = 1; i < items.size(); ++i) {
    const GridStep step = broadcast_grid_step(i, columns);
    if (TabGroup* anchor = dock_->group_of(items[step.anchor]))
      dock_->move_panel(items[i], anchor, step.right ? DropZone::Right : DropZone::Bottom);
  }
}

void Workspace::broadcast_input(app::TabRef source, const terminal::view_event::Input& input) {
  if (!broadcast_active_ || !broadcast_keys_) return;
  update_broadcast_marks();
  if (!broadcast_active_ || broadcast_targets_.size() < 2) return;
  const BroadcastEntry self{source.kind, source.id, input.session};
  if (std::find(broadcast_targets_.begin(), broadcast_targets_.end(), self) == broadcast_targets_.end()) return;
  for (const auto& target : broadcast_targets_) {
    if (target.kind == source.kind && target.serial == source.id) continue;
    // Written without an event of its own, so the copy is never repeated again.
    if (auto* view = terminal_view_of_tab({target.kind, target.serial})) view->write_terminal_input(input.input);
  }
}

std::optional<Workspace::ComposeTarget> Workspace::compose_target_of_tab(app::TabRef tab) const {
  if (tab.kind == app::TabKind::RemoteTerminal)
    if (auto* panel = terminal_panel(tab.id)) return ComposeTarget{&panel->view(), panel->tab_name()};
  if (tab.kind == app::TabKind::LocalTerminal)
    if (auto* panel = local_terminal_panel(tab.id)) return ComposeTarget{&panel->view(), panel->tab_title()};
  return std::nullopt;
}

std::vector<Workspace::ComposeTarget> Workspace::compose_targets() const {
  std::vector<ComposeTarget> out;
  if (broadcast_active_ && broadcast_targets_.size() > 1) {
    for (const auto& t : broadcast_targets_)
      if (auto target = compose_target_of_tab({t.kind, t.serial})) out.push_back(*target);
    return out;
  }
  if (auto tab = followed_terminal_tab())
    if (auto target = compose_target_of_tab(*tab)) out.push_back(*target);
  return out;
}

bool Workspace::send_compose_text(std::string_view text, bool run) {
  update_broadcast_marks();
  bool sent = false;
  std::vector<Refusal> refusals;
  for (const auto& target : compose_targets()) {
    if (auto done = target.view->send_text_to_terminal(text, run, false))
      sent = true;
    else
      refusals.push_back({target.label, done.error()});
  }
  for (const QString& message : refusal_messages(refusals))
    shared::push_notification(this, {shared::NotificationKind::Error, QString(), message, std::nullopt,
                                     std::chrono::milliseconds(5000)});
  return sent;
}

void Workspace::send_compose_interrupt() {
  update_broadcast_marks();
  for (const auto& target : compose_targets()) target.view->write_terminal_input(terminal::InputBytes{"\x03"});
}

}  // namespace korvane::workspace
