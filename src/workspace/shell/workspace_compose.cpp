// Compose sending: the compose pane's text goes to the checked terminals while broadcast
// has two or more, else to the followed terminal.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/workspace.h"

#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <utility>

#include "settings/store.h"
#include "shared/input.h"
#include "shared/notifications.h"
#include "workspace/chrome/compose_pane.h"
#include "workspace/tabs/broadcast.h"

namespace korvane::workspace {

// Picks which terminals the compose pane writes to, sends them its text or an interrupt, and
// creates and shows the pane on demand. One rule is applied twice, in compose_targets() for
// sending and in current_compose_target() for display, so a change to one must be made in the
// other: two or more checked terminals while broadcast is active, otherwise the followed terminal.
// Tabs resolve to a view and label here, and a tab without a terminal panel yields nothing.
std::optional<Workspace::ComposeTarget> Workspace::compose_target_of_tab(app::TabRef tab) const {
  if (tab.kind == app::TabKind::RemoteTerminal)
    if (auto* panel = terminal_panel(tab.id)) return ComposeTarget{&panel->view(), panel->tab_name()};
  if (tab.kind == app::TabKind::LocalTerminal)
    if (auto* panel = local_terminal_panel(tab.id)) return ComposeTarget{&panel->view(), panel->tab_title()};
  return std::nullopt;
}

std::vector<Workspace::ComposeTarget> Workspace::compose_targets() const {
  std::vector<ComposeTarget> out;
  if (broadcast_->active() && broadcast_->targets().size() > 1) {
    for (const auto& t : broadcast_->targets())
      if (auto target = compose_target_of_tab({t.kind, t.serial})) out.push_back(*target);
    return out;
  }
  if (auto tab = dock_tabs_->followed_terminal())
    if (auto target = compose_target_of_tab(*tab)) out.push_back(*target);
  return out;
}

// Returns true if at least one terminal took the text: with three targets and one refusal, two
// receive it, the third is reported, and the result is still true. Without targets it returns
// false.
bool Workspace::send_compose_text(std::string_view text, bool run) {
  broadcast_->update_marks();
  bool sent = false;
  std::vector<Refusal> refusals;
  for (const auto& target : compose_targets()) {
    if (auto done = target.view->send_text_to_terminal(text, run, false))
      sent = true;
    else
      refusals.push_back({target.label, done.error()});
  }
  for (const QString& message : refusal_messages(refusals))
    shared::push_notification(
        this, {shared::NotificationKind::Error, QString(), message, std::nullopt, std::chrono::milliseconds(5000)});
  return sent;
}

std::optional<ComposePaneTarget> Workspace::current_compose_target() const {
  if (broadcast_->active() && broadcast_->targets().size() > 1)
    return ComposePaneTarget{ComposePaneTarget::Kind::Checked, {}, broadcast_->targets().size()};
  if (auto tab = dock_tabs_->followed_terminal())
    if (auto target = compose_target_of_tab(*tab))
      return ComposePaneTarget{ComposePaneTarget::Kind::Terminal, target->label};
  return std::nullopt;
}

ComposePane* Workspace::compose_pane() {
  if (compose_) return compose_;
  compose_ = new ComposePane(parts_.hosts, this);
  // An explicit hide keeps Qt from showing this child along with its parent;
  // refresh_compose_pane() decides when it appears.
  compose_->hide();
  if (compose_history_) compose_->load_history(*compose_history_);
  chrome_->set_compose_pane(compose_);
  *made_compose_ = compose_;
  return compose_;
}

void Workspace::set_compose_history(std::filesystem::path data_dir) {
  // Must come before the move below, which gives the path away. A pane made later loads its
  // history from the stored path instead.
  if (compose_) compose_->load_history(data_dir);
  compose_history_ = std::move(data_dir);
}

std::function<bool()> Workspace::compose_shown() {
  // The pane may be made after the terminal that asks.
  return [made = made_compose_] {
    // Reads the shared holder that compose_pane() fills, so the callback needs no pointer to the
    // workspace and returns false until a pane exists.
    const ComposePane* const shown = made->data();
    return shown && !shown->isHidden();
  };
}

void Workspace::refresh_compose_pane() {
  const auto target = current_compose_target();
  const bool checked = target && target->kind == ComposePaneTarget::Kind::Checked;
  // Two checked terminals show the pane even with the setting off; unchecking one hides it again.
  const bool wanted = settings::settings_snapshot(*parts_.settings)->compose_pane || checked;
  // Not made yet, it has nothing to keep: it is made when it first shows.
  if (!compose_ && !(target && wanted)) return;
  ComposePane* const pane = compose_pane();
  // Without a target the pane keeps its last one, hidden.
  if (target) pane->set_compose_target(*target, broadcast_->keys());
  pane->setVisible(target && wanted);
}

void Workspace::focus_compose_input() {
  // Runs from the event loop, so visibility is tested then, not at the call; with this as context,
  // it is dropped if the workspace is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (compose_ && compose_->isVisible()) compose_->input()->setFocus(Qt::OtherFocusReason);
  });
}

void Workspace::send_compose_interrupt() {
  broadcast_->update_marks();
  // Byte 0x03 is Ctrl+C, written as raw input to each target rather than through
  // send_text_to_terminal().
  for (const auto& target : compose_targets()) target.view->write_terminal_input(terminal::InputBytes{"\x03"});
}

}  // namespace korvane::workspace
