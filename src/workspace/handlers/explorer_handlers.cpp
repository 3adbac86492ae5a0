#include "workspace/handlers/explorer_handlers.h"

#include "workspace/shell/workspace.h"

namespace korvane::workspace {

using app::ActionId;

void add_explorer_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::ExplorerAction] = [](Workspace& w, const app::Action& a) {
    if (const auto* action = std::get_if<app::ExplorerActionPayload>(&a.payload)) w.explorers().handle(*action);
  };
  // A file-list key goes to the explorer that holds the focus, whatever its connection.
  out[ActionId::ExplorerShortcut] = [](Workspace& w, const app::Action& a) {
    const auto* command = std::get_if<app::ExplorerCommand>(&a.payload);
    const auto tab = w.explorers().focused(w.window());
    if (command && tab) w.explorers().handle({*tab, *command, std::nullopt});
  };
  out[ActionId::ToggleFrontSyncBrowsing] = [](Workspace& w, const app::Action&) {
    const auto front = w.active_tab();
    if (!front || front->kind != app::TabKind::Sftp) return;
    ExplorerPanel* panel = w.explorers().panel(front->id);
    if (!panel) return;
    app::ExplorerCommand command;
    command.kind = app::ExplorerCommandKind::SetSyncBrowsing;
    command.on = !panel->sync_browsing();
    w.explorers().handle({front->id, command, std::nullopt});
  };
}

}  // namespace korvane::workspace
