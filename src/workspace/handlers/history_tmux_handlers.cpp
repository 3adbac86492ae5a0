// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_view.h"
#include "tmux/tmux_panel.h"
#include "workspace/handlers/history_tmux_handlers.h"

#include "history/history_panel.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/plain_text.h"
#include "shared/notifications.h"
#include "tmux/commands.h"
#include "tmux/name_dialog.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/handlers/tools.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

// Callers test the result for null, since the sidebar may have no tmux panel to give.
tmux::TmuxPanel* tmux_of(const Workspace& w) {
  return tmux_panel(*w.chrome().tool_sidebar());
}

// The terminal the tmux panel follows and the listing it holds for it.
struct TmuxTarget {
  // Rename and kill keep a copy of the target while their dialog is open. The QPointer turns null
  // if the terminal is destroyed meanwhile, and the shared listing stays alive even when the panel
  // has since moved on to a newer one.
  QPointer<terminal::TerminalView> view;
  std::shared_ptr<const tmux::TmuxListing> listing;
  // Both values are needed: a true result is what allows terminal_tty to be dereferenced for the
  // switch, detach and new session commands. The listing itself must not be null, which
  // tmux_action_target checks.
  bool inside() const { return listing->current_session && listing->terminal_tty; }
  // The pointer leads into the listing, so it holds as long as this target or a copy keeps that
  // listing. It is null for an id that is not listed, for example a session that ended before the
  // click.
  const tmux::TmuxSession* session(const std::string& id) const {
    for (const auto& s : listing->sessions)
      if (s.id == id) return &s;
    return nullptr;
  }
};

// Gives a target when a host terminal is followed and the panel holds a listing for it. Otherwise
// the result is empty and the actions do nothing, so code that gets a target may use its listing
// without a null check.
std::optional<TmuxTarget> tmux_action_target(const Workspace& w) {
  auto* view = followed_host_terminal(w);
  auto* panel = tmux_of(w);
  const auto* state = panel ? panel->current_state() : nullptr;
  if (!view || !state || !state->listing) return std::nullopt;
  return TmuxTarget{view, state->listing};
}

void notify_error(Workspace& w, const QString& message) {
  shared::push_notification(
      &w, {shared::NotificationKind::Error, QString(), message, std::nullopt, std::chrono::seconds(5)});
}

using Failure = std::function<QString(const QString& error)>;

// The returned function keeps a copy of the name but just a view of the key, so the key must
// outlive it; the callers pass string literals. With the name "main" and the error "no server",
// the text is the key's translation with both filled in.
Failure failure_text(std::string_view key, std::string name = {}) {
  return [key, name](const QString& error) {
    return i18n::localize(key, {{"name", name}, {"error", error.toStdString()}});
  };
}

// A tmux command beside the terminal; the panel reads again afterwards.
void run_tmux_command(Workspace& w, const TmuxTarget& target, std::optional<std::string> command, Failure failed,
                      std::optional<QString> success = std::nullopt) {
  ToolCommand tool;
  tool.command = std::move(command);
  tool.success_message = std::move(success);
  // The output is searched for a tmux error as well, and one found there makes the command a
  // failure whose text goes to describe_failure.
  tool.check_output = [](const std::string& output) -> ToolOutcome {
    if (auto error = tmux::describe_tmux_error(output)) return std::unexpected(QString::fromStdString(*error));
    return {};
  };
  tool.describe_failure = std::move(failed);
  // The panel is looked up again in the sidebar handed in, so nothing here holds a pointer to a
  // panel across the time the command runs.
  tool.after = [](ToolSidebar& sidebar) {
    if (auto* panel = tmux_panel(sidebar)) panel->refresh_tmux();
  };
  run_tool_command(target.view, std::move(tool), &w, w.window());
}

// New, attach and detach act on the terminal, which keeps the keys.
void run_panel_command(Workspace& w, const TmuxTarget& target, std::optional<std::string> command, Failure failed) {
  // Rename and kill skip this step and call run_tmux_command directly, which leaves the focus
  // where it is.
  if (target.view) target.view->setFocus(Qt::OtherFocusReason);
  run_tmux_command(w, target, std::move(command), std::move(failed));
}

// Typed into a terminal outside tmux, where the new client takes over the terminal.
void type_tmux_command(Workspace& w, const TmuxTarget& target, const std::string& text, const Failure& failed) {
  // The view is a QPointer and is null once the terminal is gone; there is then nothing to type
  // into.
  if (!target.view) return;
  auto sent = target.view->send_text_to_terminal(text, true, true);
  // When the text could not be sent, the error is shown and neither the focus nor the panel
  // changes.
  if (!sent) return notify_error(w, failed(sent.error()));
  target.view->setFocus(Qt::OtherFocusReason);
  // Typed text gives no signal when tmux has acted on it, so the panel waits for the delay before
  // it reads. An immediate read could still find the state from before the command.
  if (auto* panel = tmux_of(w)) panel->refresh_tmux(tmux::kTmuxTypedDelay);
}

// The names handed to the name dialog. Rename leaves out the session's own name: with "main" and
// "work" listed, renaming "main" passes {"work"}. Without leave_out all names are returned.
std::vector<std::string> session_names(const tmux::TmuxListing& listing, const std::string* leave_out = nullptr) {
  std::vector<std::string> out;
  for (const auto& s : listing.sessions)
    if (!leave_out || s.name != *leave_out) out.push_back(s.name);
  return out;
}

// The target is taken twice: first for the names the dialog gets, then again once it is answered,
// because the followed terminal or its tmux state may have changed while the dialog was open. The
// command goes to the terminal followed at that later moment.
void new_session(Workspace& w) {
  const auto target = tmux_action_target(w);
  if (!target) return;
  QPointer<Workspace> weak(&w);
  tmux::open_tmux_name_dialog(
      std::nullopt, session_names(*target->listing),
      [weak](std::optional<std::string> name) {
        if (!weak) return;
        const auto now = tmux_action_target(*weak);
        if (!now) return;
        const auto failed = failure_text("tmux.new.failed");
        // This check must come before the next line, which dereferences terminal_tty. The name may
        // be empty in both branches and is passed on as it is.
        if (!now->inside()) return type_tmux_command(*weak, *now, tmux::typed_new_session(name), failed);
        run_panel_command(*weak, *now, tmux::tmux_new_session_command(name, *now->listing->terminal_tty), failed);
      },
      w.window());
}

void attach_session(Workspace& w, const std::string& id) {
  const auto target = tmux_action_target(w);
  const auto* session = target ? target->session(id) : nullptr;
  // An id that is no longer listed and the session already shown are both left alone. Outside tmux
  // current_session may be empty, and an empty optional equals no id, so the attach goes ahead.
  if (!session || target->listing->current_session == id) return;
  // The name comes from the remote side, so the message uses its remote_text form, while
  // typed_attach below gets the name as listed.
  const auto failed = failure_text("tmux.attach.failed", shared::remote_text(session->name).toStdString());
  if (!target->inside()) return type_tmux_command(w, *target, tmux::typed_attach(id, session->name), failed);
  run_panel_command(w, *target, tmux::tmux_switch_command(*target->listing->terminal_tty, id), failed);
}

void detach(Workspace& w) {
  const auto target = tmux_action_target(w);
  // Outside tmux there is no client to detach and perhaps no tty to name, so the action ends here.
  if (!target || !target->inside()) return;
  run_panel_command(w, *target, tmux::tmux_detach_command(*target->listing->terminal_tty),
                    failure_text("tmux.detach.failed"));
}

// Unlike new_session, this copies the target into the callback. The rename therefore runs beside
// the terminal the dialog was opened for, even if another one is followed by the time the answer
// comes.
void rename_session(Workspace& w, const std::string& id) {
  const auto target = tmux_action_target(w);
  const auto* session = target ? target->session(id) : nullptr;
  if (!session) return;
  QPointer<Workspace> weak(&w);
  const std::string old_name = session->name;
  tmux::open_tmux_name_dialog(
      old_name, session_names(*target->listing, &old_name),
      [weak, target = *target, id, old_name](std::optional<std::string> name) {
        // An answer without a name changes nothing.
        if (!weak || !name) return;
        run_tmux_command(*weak, target, tmux::tmux_rename_command(id, *name),
                         failure_text("tmux.rename.failed", shared::remote_text(old_name).toStdString()));
      },
      w.window());
}

void kill_session(Workspace& w, const std::string& id) {
  const auto target = tmux_action_target(w);
  const auto* session = target ? target->session(id) : nullptr;
  if (!session) return;
  const std::string name = shared::remote_text(session->name).toStdString();
  // Worked out before the dialog opens, to choose the description that fits ending the session
  // this terminal is in.
  const bool current = target->listing->current_session == id;
  QPointer<Workspace> weak(&w);
  shared::open_confirm_dialog(
      i18n::localize("tmux.kill.title", {{"name", name}}),
      i18n::localize(current ? "tmux.kill.description_current" : "tmux.kill.description"),
      i18n::localize("tmux.kill.confirm"),
      [weak, target = *target, id, name] {
        if (weak)
          run_tmux_command(*weak, target, tmux::tmux_kill_command(id), failure_text("tmux.kill.failed", name),
                           i18n::localize("tmux.kill.done", {{"name", name}}));
      },
      w.window());
}

// Null when the payload is of another kind. The pointer leads into the action and lasts no longer
// than it, which is why the dialog callbacks copy the id.
const std::string* text_of(const app::Action& a) {
  const auto* text = std::get_if<app::Text>(&a.payload);
  return text ? &text->text : nullptr;
}

}  // namespace

void add_history_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::RefreshHistory] = [](Workspace& w, const app::Action&) {
    if (auto* panel = history_panel(*w.chrome().tool_sidebar())) panel->refresh();
  };
  out[ActionId::ChooseHistoryFile] = [](Workspace& w, const app::Action& a) {
    const auto* path = text_of(a);
    // The file is the host's whose history the panel shows.
    if (!path || !followed_host_terminal(w)) return;
    // The host id is read from the sidebar's target at the time of the action, since the action
    // carries just the path.
    const hosts::Id host = w.chrome().tool_sidebar()->target().host_id;
    w.hosts()->update([&](hosts::HostData& d) { hosts::set_history_file(d, host, *path); });
  };
}

void add_tmux_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::RefreshTmux] = [](Workspace& w, const app::Action&) {
    if (auto* panel = tmux_of(w)) panel->refresh_tmux();
  };
  out[ActionId::NewTmuxSession] = [](Workspace& w, const app::Action&) { new_session(w); };
  out[ActionId::DetachTmux] = [](Workspace& w, const app::Action&) { detach(w); };
  out[ActionId::AttachTmuxSession] = [](Workspace& w, const app::Action& a) {
    if (const auto* id = text_of(a)) attach_session(w, *id);
  };
  out[ActionId::RenameTmuxSession] = [](Workspace& w, const app::Action& a) {
    if (const auto* id = text_of(a)) rename_session(w, *id);
  };
  out[ActionId::KillTmuxSession] = [](Workspace& w, const app::Action& a) {
    if (const auto* id = text_of(a)) kill_session(w, *id);
  };
}

}  // namespace korvane::workspace
