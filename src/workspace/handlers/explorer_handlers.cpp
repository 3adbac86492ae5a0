#include "workspace/handlers/explorer_handlers.h"

#include "settings/store.h"
#include "workspace/shell/workspace.h"

namespace korvane::workspace {

using app::ActionId;

namespace {

settings::FileSizeFormat settings_format(app::FileSizeFormat format) {
  switch (format) {
    case app::FileSizeFormat::Bytes: return settings::FileSizeFormat::Bytes;
    case app::FileSizeFormat::Kilobytes: return settings::FileSizeFormat::Kilobytes;
    case app::FileSizeFormat::Short: break;
  }
  return settings::FileSizeFormat::Short;
}

}  // namespace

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
  // Both are settings: every pane of that side (or every list) follows when they apply.
  out[ActionId::ToggleHiddenFiles] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::PaneSideChoice>(&a.payload);
    auto store = w.settings();
    if (!choice || !store) return;
    const bool remote = choice->side == app::PaneSide::Remote;
    settings::update_settings(*store, [remote](settings::AppSettings& s) {
      bool& shown = remote ? s.show_hidden.remote : s.show_hidden.local;
      shown = !shown;
    });
  };
  out[ActionId::SetFileSizeFormat] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::SizeFormatChoice>(&a.payload);
    auto store = w.settings();
    if (!choice || !store) return;
    const auto format = settings_format(choice->format);
    settings::update_settings(*store, [format](settings::AppSettings& s) { s.file_size_format = format; });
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
