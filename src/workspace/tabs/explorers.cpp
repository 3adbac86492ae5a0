/*
 * Keeps the table of open explorers by tab id and passes traffic between them, the dock, the
 * question queue and the workspace's callbacks. An explorer enters through add_reserved and leaves
 * either through take or by being destroyed; both ways end in forget, which clears the side tables
 * and the explorer's queued questions. Commands come in through handle, while reports from the
 * panels come in through on_tab_event. The panels are held by plain pointer, so the table depends
 * on its watch of their destruction to stay correct.
 */
#include "workspace/tabs/explorers.h"

#include <QLabel>
#include <QPointer>
#include <limits>

#include "workspace/services/connection_questions.h"
#include "ssh_terminal/questions.h"

namespace korvane::workspace {

Explorers::Explorers(QWidget* owner, DockArea& dock, ConnectionQuestions& questions)
    : owner_(owner), dock_(dock), questions_(questions) {}

Explorers::~Explorers() {
  detach_all();
}

// The panels can outlive this object, and their callbacks point back into it. The watches need an
// explicit disconnect because their context object is the owner widget, so they would not end with
// this object. The explorers table itself is left as it is.
void Explorers::detach_all() {
  for (auto& [id, panel] : explorers_) {
    panel->on_tab_event = nullptr;
    panel->on_tab_changed = nullptr;
  }
  for (auto& [id, watch] : gone_watch_) QObject::disconnect(watch);
  gone_watch_.clear();
}

void Explorers::shut_down_all() {
  for (auto& [id, panel] : explorers_) panel->shut_down();
}

// With a terminal the explorer is hidden under the owner and `group` is not used; without one it
// becomes a dock tab through place_tab. In both cases it is in the table before its callbacks are
// set, since an event for an unknown id is dropped.
void Explorers::add_reserved(std::uint64_t id, ExplorerPanel* panel, std::optional<app::TabRef> terminal,
                             TabGroup* group) {
  explorers_[id] = panel;
  panel->on_tab_event = [this, id](const ExplorerEvent& e) { on_tab_event(id, e); };
  // However the panel goes, the table forgets it (the panel is half gone by then: only
  // the tables are touched).
  gone_watch_[id] = QObject::connect(panel, &QObject::destroyed, owner_, [this, id] { forget(id); });
  if (terminal) {
    // Shown by the tool sidebar's Files tool, never as a tab of its own.
    terminal_explorers_[*terminal] = id;
    panel->on_tab_changed = [this] {
      if (on_files_tool_changed) on_files_tool_changed();
    };
    panel->setParent(owner_);
    panel->hide();
    return;
  }
  panel->on_tab_changed = [this, panel] {
    dock_.refresh_title(panel);
    if (on_tab_state_changed) on_tab_state_changed();
  };
  // An explorer without a focus target of its own takes the focus as a whole panel.
  QWidget* focus = panel->focus_target();
  if (place_tab)
    place_tab(
        panel, [panel](QWidget* parent) -> QWidget* { return panel->build_tab_title(parent); }, focus ? focus : panel,
        group);
}

ExplorerPanel* Explorers::panel(std::uint64_t id) const {
  auto it = explorers_.find(id);
  return it == explorers_.end() ? nullptr : it->second;
}

std::optional<std::uint64_t> Explorers::of_terminal(app::TabRef terminal) const {
  auto it = terminal_explorers_.find(terminal);
  if (it == terminal_explorers_.end()) return std::nullopt;
  return it->second;
}

// The table is keyed by terminal, so this direction has to search it.
std::optional<app::TabRef> Explorers::terminal_of(std::uint64_t explorer) const {
  for (const auto& [terminal, id] : terminal_explorers_)
    if (id == explorer) return terminal;
  return std::nullopt;
}

// Compares pointers without using the panel. Explorers of the Files tool are found too, and also
// come back as kind Sftp although they have no dock tab.
std::optional<app::TabRef> Explorers::tab_of(const QWidget* panel) const {
  for (const auto& [key, p] : explorers_)
    if (p == panel) return app::TabRef{app::TabKind::Sftp, key};
  return std::nullopt;
}

void Explorers::record(std::string_view feature) const {
  if (record_feature) record_feature(feature);
}

// Filters and counts commands before the explorer runs them. A command without a connection number
// passes; one made for connection 4 is dropped once the explorer is at 5. Unless a case returns
// early, the command still reaches the panel, whether or not its use was recorded.
void Explorers::handle(const app::ExplorerActionPayload& action) {
  ExplorerPanel* panel = this->panel(action.tab);
  if (!panel) return;
  // Made for an earlier connection of the tab.
  if (action.value && *action.value != panel->connection_number()) return;
  const app::ExplorerCommand& command = action.command;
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
    // Withdraws the current connection's open question before the explorer is told to stop, so
    // that no prompt is left for an attempt that is being given up.
    case K::Stop: questions_.cancel({ConnectionSource::Explorer, action.tab, panel->connection_number()}); break;
    // Returns instead of breaking, because the panel may be gone after remove_tab.
    case K::Close: remove_tab(action.tab); return;
    default: break;
  }
  panel->run_explorer_action(command);
}

std::optional<std::uint64_t> Explorers::focused(const QWidget* window) const {
  QWidget* focused = window->focusWidget();
  if (!focused) return std::nullopt;
  for (const auto& [id, panel] : explorers_) {
    QWidget* target = panel->focus_target();
    // Both tests are needed: isAncestorOf is false for the widget itself.
    if (target && (target == focused || target->isAncestorOf(focused))) return id;
  }
  return std::nullopt;
}

// False means the lock did not go through and no window was closed.
bool Explorers::apply_lock(bool lock_applies, bool lock_busy) {
  if (!lock_applies || lock_busy) return false;
  // A copy: closing a window may make an explorer report back.
  const auto panels = explorers_;
  // The copy can hold a pointer to an explorer that left during an earlier round, so the live
  // table is asked before the panel is touched.
  for (const auto& [id, panel] : panels)
    if (explorers_.contains(id)) panel->close_find_window();
  return true;
}

void Explorers::remove_tab(std::uint64_t id) {
  for (const auto& [terminal, attached] : terminal_explorers_)
    if (attached == id) {
      // The terminal asks first, as when its own tab is closed; the explorer goes with it.
      if (close_terminal_tab) close_terminal_tab(terminal);
      // Leaves the loop at once, since closing the terminal can change the table being walked.
      return;
    }
  // Taken out of the table before the dock closes it, so nothing the panel does on its way out is
  // reported back. The host id is read first for the same reason: the panel may not exist after
  // close_panel.
  ExplorerPanel* panel = take(id);
  if (!panel) return;
  const hosts::Id host_id = panel->host_id();
  dock_.close_panel(panel);
  if (forget_host) forget_host(host_id);
}

// Cuts the explorer loose while it is still alive and leaves closing it to the caller. The watch
// is disconnected before forget, which erases the stored connection.
ExplorerPanel* Explorers::take(std::uint64_t id) {
  ExplorerPanel* panel = this->panel(id);
  if (!panel) return nullptr;
  panel->on_tab_event = nullptr;
  panel->on_tab_changed = nullptr;
  if (auto it = gone_watch_.find(id); it != gone_watch_.end()) {
    QObject::disconnect(it->second);
    gone_watch_.erase(it);
  }
  forget(id);
  return panel;
}

void Explorers::forget(std::uint64_t id) {
  // Makes a second call for the same id harmless, so on_forgotten runs once for each explorer that
  // leaves.
  if (!explorers_.erase(id)) return;
  gone_watch_.erase(id);
  connected_.erase(id);
  std::erase_if(terminal_explorers_, [id](const auto& entry) { return entry.second == id; });
  // No connection has this number: every question of the explorer goes.
  questions_.cancel_stale_explorer(id, std::numeric_limits<std::uint64_t>::max());
  if (on_forgotten) on_forgotten(id);
}

void Explorers::on_tab_event(std::uint64_t id, const ExplorerEvent& event) {
  ExplorerPanel* panel = this->panel(id);
  if (!panel) return;
  if (const auto* asked = std::get_if<explorer_event::Question>(&event)) {
    QueuedQuestion q;
    // The connection number in the key lets the question be withdrawn when the explorer
    // reconnects.
    q.key = {ConnectionSource::Explorer, id, asked->connection};
    q.host_id = panel->host_id();
    q.question = ssh_terminal::connection_question(asked->question);
    // The answer may come after the explorer is gone; it is then dropped.
    QPointer<ExplorerPanel> target(panel);
    q.reply = [target, request = asked->request](terminal::QuestionAnswer answer) {
      if (target) target->answer_question(request, ssh_terminal::prompt_answer(std::move(answer)));
    };
    questions_.queue(std::move(q));
    return;
  }
  questions_.cancel_stale_explorer(id, panel->connection_number());
  if (panel->connection_state() != ExplorerConnection::Connected) return;
  // Reports each connection once, however many change events arrive during it: connection 3 is
  // reported on its first Connected event, later events with 3 return here, and a reconnect as 4
  // is reported again.
  const auto [at, first] = connected_.try_emplace(id, panel->connection_number());
  if (!first && at->second == panel->connection_number()) return;
  at->second = panel->connection_number();
  if (on_connected) on_connected(panel->host_id());
}

}  // namespace korvane::workspace
