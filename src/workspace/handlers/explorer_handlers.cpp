/*
 * Opens, closes and renames SFTP tabs and passes file commands on to the explorers. Most handlers
 * read an id or a command from the payload and stop quietly when it is missing; the front-tab
 * handlers ask the workspace which tab is active instead. New tabs opened from an existing one
 * reuse its host, typed secrets and dock group. Hidden files and the size format are written to
 * the settings store, not to an explorer.
 */
#include "workspace/handlers/explorer_handlers.h"

#include "settings/store.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/editor_tabs.h"
#include "workspace/tabs/explorer_tab.h"

namespace korvane::workspace {

using app::ActionId;

namespace {

// Short is also the fallback for a value outside the enum. Without a default label, compilers can
// warn when a new format is added but not handled.
settings::FileSizeFormat settings_format(app::FileSizeFormat format) {
  switch (format) {
    case app::FileSizeFormat::Bytes: return settings::FileSizeFormat::Bytes;
    case app::FileSizeFormat::Kilobytes: return settings::FileSizeFormat::Kilobytes;
    case app::FileSizeFormat::Short: break;
  }
  return settings::FileSizeFormat::Short;
}

// Returns an optional so that a missing payload stays distinct from an id of 0.
std::optional<std::uint64_t> record(const app::Action& a) {
  const auto* id = std::get_if<app::RecordId>(&a.payload);
  if (!id) return std::nullopt;
  return id->id;
}

// Another SFTP tab of a terminal's host logs in with the secrets typed for the terminal. It
// opens beside the terminal, whose own button or menu may be in a group other than the
// active one.
void open_terminal_sftp(Workspace& w, std::uint64_t terminal) {
  if (auto* panel = w.terminal_panel(terminal))
    (void)w.open_explorer_tab(static_cast<hosts::Id>(panel->host().id), w.typed_secrets_of(terminal),
                              w.dock()->group_of(panel));
}

// Beside an SFTP tab; a Files tool's explorer is no tab of the dock, and its SFTP tab
// opens where new tabs do.
void open_explorer_sftp(Workspace& w, std::uint64_t explorer) {
  // The cast fails both for an explorer that is not a tab and for an unknown id whose panel is
  // null; either way nothing opens.
  if (auto* tab = dynamic_cast<ExplorerTab*>(w.explorers().panel(explorer)))
    (void)w.open_explorer_tab(tab->host_id(), tab->typed(), w.dock()->group_of(tab));
}

void add_opening_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  out[ActionId::OpenExplorer] = [](Workspace& w, const app::Action& a) {
    if (auto host = record(a)) (void)w.open_explorer_tab(static_cast<hosts::Id>(*host));
  };
  out[ActionId::OpenSftpFromTerminal] = [](Workspace& w, const app::Action& a) {
    if (auto terminal = record(a)) open_terminal_sftp(w, *terminal);
  };
  out[ActionId::OpenFrontTerminalSftp] = [](Workspace& w, const app::Action&) {
    const auto front = w.active_tab();
    if (!front) return;
    // The same id means a terminal or an explorer depending on the tab's kind, so the kind picks
    // the lookup. Other kinds of tab do nothing.
    if (front->kind == app::TabKind::RemoteTerminal) open_terminal_sftp(w, front->id);
    if (front->kind == app::TabKind::Sftp) open_explorer_sftp(w, front->id);
  };
  out[ActionId::OpenSftpFromExplorer] = [](Workspace& w, const app::Action& a) {
    if (auto explorer = record(a)) open_explorer_sftp(w, *explorer);
  };
  out[ActionId::CloseExplorer] = [](Workspace& w, const app::Action& a) {
    const auto explorer = record(a);
    if (!explorer) return;
    // True means a question now decides about the closing, so the tab must stay for the moment.
    // Removal goes on at once only when there was nothing to ask.
    if (ask_before_closing_explorer(w, *explorer)) return;
    w.explorers().remove_tab(*explorer);
  };
  out[ActionId::RenameExplorer] = [](Workspace& w, const app::Action& a) {
    if (auto explorer = record(a)) w.dock_tabs().rename_explorer(*explorer);
  };
  out[ActionId::AllowLegacyAlgorithmsInExplorer] = [](Workspace& w, const app::Action& a) {
    if (auto explorer = record(a)) w.allow_legacy_algorithms_in_explorer(*explorer);
  };
}

}  // namespace

void add_explorer_handlers(std::map<ActionId, WorkspaceHandler>& out) {
  add_opening_handlers(out);
  out[ActionId::ExplorerAction] = [](Workspace& w, const app::Action& a) {
    if (const auto* action = std::get_if<app::ExplorerActionPayload>(&a.payload)) w.explorers().handle(*action);
  };
  // A file-list key goes to the explorer that holds the focus, whatever its connection.
  out[ActionId::ExplorerShortcut] = [](Workspace& w, const app::Action& a) {
    const auto* command = std::get_if<app::ExplorerCommand>(&a.payload);
    const auto tab = w.explorers().focused(w.window());
    // Sent with the id of the focused explorer through the same `handle` as ExplorerAction, so
    // keys and clicks take one path.
    if (command && tab) w.explorers().handle({*tab, *command, std::nullopt});
  };
  // Both are settings: every pane of that side (or every list) follows when they apply.
  out[ActionId::ToggleHiddenFiles] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::PaneSideChoice>(&a.payload);
    auto store = w.settings();
    if (!choice || !store) return;
    const bool remote = choice->side == app::PaneSide::Remote;
    // The flip happens inside the update, on the settings being changed, so no earlier reading is
    // written back. A side that is hidden becomes shown while the other keeps its value; any side
    // but Remote counts as local.
    settings::update_settings(*store, [remote](settings::AppSettings& s) {
      bool& shown = remote ? s.show_hidden.remote : s.show_hidden.local;
      shown = !shown;
    });
  };
  out[ActionId::SetFileSizeFormat] = [](Workspace& w, const app::Action& a) {
    const auto* choice = std::get_if<app::SizeFormatChoice>(&a.payload);
    auto store = w.settings();
    if (!choice || !store) return;
    // Converted before the update, so the lambda captures only the settings value.
    const auto format = settings_format(choice->format);
    settings::update_settings(*store, [format](settings::AppSettings& s) { s.file_size_format = format; });
  };
  out[ActionId::ToggleFrontSyncBrowsing] = [](Workspace& w, const app::Action&) {
    const auto front = w.active_tab();
    // Only an SFTP tab will do: the id is looked up among the explorers next, and another kind's
    // id could name something else there.
    if (!front || front->kind != app::TabKind::Sftp) return;
    ExplorerPanel* panel = w.explorers().panel(front->id);
    if (!panel) return;
    app::ExplorerCommand command;
    command.kind = app::ExplorerCommandKind::SetSyncBrowsing;
    // The command sets a state rather than toggling it, so the opposite of the present one is
    // worked out here: browsing in step now gives `on` = false.
    command.on = !panel->sync_browsing();
    w.explorers().handle({front->id, command, std::nullopt});
  };
}

}  // namespace korvane::workspace
