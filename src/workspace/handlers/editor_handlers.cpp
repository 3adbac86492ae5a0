/*
 * Routes editor actions to the panel of a named tab or to the focused one. Closing takes its own
 * path through the dock or the confirmation, and a payload of another type or a tab without an
 * editor is ignored.
 */
#include "workspace/handlers/editor_handlers.h"

#include "app/actions/action.h"
#include "editor/editor_panel.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/editor_tabs.h"

namespace korvane::workspace {

using app::ActionId;

void add_editor_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::EditorAction] = [](Workspace& w, const app::Action& a) {
    const auto* p = std::get_if<app::EditorActionPayload>(&a.payload);
    if (!p) return;
    // Close concerns the tab, not its text, so it returns before the panel is looked up and
    // `close_after` plays no part.
    if (p->command == app::EditorCommand::Close) return w.dock_tabs().close_panel({app::TabKind::Editor, p->tab});
    if (editor::EditorPanel* editor = editor_panel(w, p->tab)) editor->run_command(p->command, p->close_after);
  };
  // Only the tab whose text holds the focus: the key is live anywhere in the tab.
  out[ActionId::EditorShortcut] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::EditorCommandChoice>(&a.payload);
    if (!choice) return;
    if (editor::EditorPanel* editor = focused_editor(w)) editor->run_command(choice->command);
  };
  out[ActionId::CloseEditor] = [](Workspace& w, const app::Action& a) {
    if (const auto* id = std::get_if<app::RecordId>(&a.payload)) close_editor_with_confirmation(w, id->id);
  };
}

}  // namespace korvane::workspace
