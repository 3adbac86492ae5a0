// The workspace's side of explorers: their table, the commands that pass through the
// workspace before the explorer sees them, their questions, and the app lock's step.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <limits>

#include "ssh_terminal/questions.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {

std::uint64_t Workspace::add_explorer(ExplorerPanel* panel, std::optional<std::uint64_t> terminal) {
  const std::uint64_t id = next_explorer_++;
  explorers_[id] = panel;
  panel->on_tab_event = [this, id](const ExplorerEvent& e) { on_explorer_tab_event(id, e); };
  // However the panel goes, the table forgets it (the panel is half gone by then: only
  // the tables are touched).
  connect(panel, &QObject::destroyed, this, [this, id] { forget_explorer(id); });
  if (terminal) {
    // Shown by the tool sidebar's Files tool, never as a tab of its own.
    terminal_explorers_[*terminal] = id;
    panel->setParent(this);
    panel->hide();
    return id;
  }
  QWidget* focus = panel->focus_target();
  place(panel, [panel](QWidget* parent) -> QWidget* { return new QLabel(panel->tab_title(), parent); },
        focus ? focus : panel, nullptr);
  return id;
}

ExplorerPanel* Workspace::explorer(std::uint64_t id) const {
  auto it = explorers_.find(id);
  return it == explorers_.end() ? nullptr : it->second;
}

std::optional<std::uint64_t> Workspace::explorer_of_terminal(std::uint64_t terminal) const {
  auto it = terminal_explorers_.find(terminal);
  if (it == terminal_explorers_.end()) return std::nullopt;
  return it->second;
}

void Workspace::handle_explorer_event(const app::ExplorerActionPayload& action) {
  ExplorerPanel* panel = explorer(action.tab);
  if (!panel) return;
  // Made for an earlier connection of the tab.
  if (action.value && *action.value != panel->connection_number()) return;
  const app::ExplorerCommand& command = action.command;
  const auto record = [this](std::string_view feature) {
    if (record_feature)
      record_feature(feature);
    else
      (void)usage_.feature(feature);
  };
  using K = app::ExplorerCommandKind;
  switch (command.kind) {
    case K::Edit:
    case K::OpenAsText:
      // A file that an editor tab shows already is not opened twice.
      if (auto target = panel->action_target(command.side, command.path))
        if (focus_editor_of_file && focus_editor_of_file(action.tab, *target)) return;
      break;
    case K::Preview:
      if (auto target = panel->preview_target(command.side, command.path))
        record(target->kind == PreviewKind::Markdown ? "preview_markdown" : "preview_image");
      break;
    case K::OpenWithDefaultApp: record("open_with_default"); break;
    case K::EditExternally: record("external_editor"); break;
    case K::FindFiles:
      if (!panel->files_tool() && panel->connection_state() == ExplorerConnection::Connected) record("sftp_find");
      break;
    case K::StartBatch: record(command.direction == app::TransferDirection::Upload ? "upload" : "download"); break;
    case K::Stop:
      questions_->cancel({ConnectionSource::Explorer, action.tab, panel->connection_number()});
      break;
    case K::Close: remove_explorer_tab(action.tab); return;
    default: break;
  }
  panel->run_explorer_action(command);
}

std::optional<std::uint64_t> Workspace::focused_explorer() const {
  QWidget* focused = window()->focusWidget();
  if (!focused) return std::nullopt;
  for (const auto& [id, panel] : explorers_) {
    QWidget* target = panel->focus_target();
    if (target && (target == focused || target->isAncestorOf(focused))) return id;
  }
  return std::nullopt;
}

bool Workspace::apply_lock_to_explorers(bool lock_applies, bool lock_busy) {
  if (!lock_applies || lock_busy) return false;
  // A copy: closing a window may make an explorer report back.
  const auto panels = explorers_;
  for (const auto& [id, panel] : panels)
    if (explorers_.contains(id)) panel->close_find_window();
  return true;
}

void Workspace::remove_explorer_tab(std::uint64_t id) {
  for (const auto& [terminal, attached] : terminal_explorers_)
    if (attached == id) {
      // The terminal asks first, as when its own tab is closed; the explorer goes with it.
      close_tab(terminal, true);
      return;
    }
  ExplorerPanel* panel = take_explorer(id);
  if (!panel) return;
  const hosts::Id host_id = panel->host_id();
  dock_->close_panel(panel);
  forget_closed_temporary_host(host_id);
}

ExplorerPanel* Workspace::take_explorer(std::uint64_t id) {
  ExplorerPanel* panel = explorer(id);
  if (!panel) return nullptr;
  panel->on_tab_event = nullptr;
  disconnect(panel, &QObject::destroyed, this, nullptr);
  forget_explorer(id);
  return panel;
}

void Workspace::forget_explorer(std::uint64_t id) {
  if (!explorers_.erase(id)) return;
  std::erase_if(terminal_explorers_, [id](const auto& entry) { return entry.second == id; });
  // No connection has this number: every question of the explorer goes.
  questions_->cancel_stale_explorer(id, std::numeric_limits<std::uint64_t>::max());
  if (active_ == app::TabRef{app::TabKind::Sftp, id}) {
    active_.reset();
    if (on_active_tab_changed) on_active_tab_changed();
  }
}

void Workspace::on_explorer_tab_event(std::uint64_t id, const ExplorerEvent& event) {
  ExplorerPanel* panel = explorer(id);
  if (!panel) return;
  if (const auto* asked = std::get_if<explorer_event::Question>(&event)) {
    QueuedQuestion q;
    q.key = {ConnectionSource::Explorer, id, asked->connection};
    q.host_id = panel->host_id();
    q.question = ssh_terminal::connection_question(asked->question);
    QPointer<ExplorerPanel> target(panel);
    q.reply = [target, request = asked->request](terminal::QuestionAnswer answer) {
      if (target) target->answer_question(request, ssh_terminal::prompt_answer(std::move(answer)));
    };
    questions_->queue(std::move(q));
    return;
  }
  questions_->cancel_stale_explorer(id, panel->connection_number());
}

}  // namespace korvane::workspace
