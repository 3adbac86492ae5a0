#include "workspace/handlers/compose_handlers.h"

#include <algorithm>

#include "settings/store.h"
#include "workspace/chrome/compose_pane.h"
#include "workspace/shell/workspace.h"
#include "workspace/tabs/broadcast.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

void toggle_compose_pane(Workspace& w) {
  // While broadcasting to two or more the pane is shown anyway: the keys go there.
  if (w.broadcast().active() && w.broadcast().targets().size() > 1) return w.focus_compose_input();
  // Without a terminal to write to there is no pane to show, and the setting stays.
  if (!w.current_compose_target()) return;
  const bool was_visible = w.compose_pane()->isVisible();
  settings::update_settings(*w.settings(), [](settings::AppSettings& s) { s.compose_pane = !s.compose_pane; });
  w.refresh_compose_pane();
  if (was_visible)
    w.dock_tabs().focus_active();
  else
    w.focus_compose_input();
}

void send_compose(Workspace& w) {
  ComposePane* pane = w.compose_pane();
  const std::string text = pane->text_to_send();
  if (w.send_compose_text(text, true)) pane->after_send(text);
}

void send_compose_snippet(Workspace& w, const app::Action& a) {
  const auto& snippets = w.hosts()->data().snippets;
  const auto id = stored_record_of(a);
  const auto it = std::ranges::find(snippets, id, &hosts::Snippet::id);
  if (it != snippets.end()) w.send_compose_text(it->command, it->run_on_click);
}

}  // namespace

void add_compose_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::ToggleComposePane] = [](Workspace& w, const app::Action&) { toggle_compose_pane(w); };
  out[ActionId::SendCompose] = [](Workspace& w, const app::Action&) { send_compose(w); };
  out[ActionId::SendComposeSnippet] = send_compose_snippet;
}

}  // namespace korvane::workspace
