#include "workspace/handlers/action_routes.h"

#include <QPointer>

#include "sync_service/service.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/handlers/confirmations.h"
#include "workspace/handlers/docker_handlers.h"
#include "workspace/handlers/about_handlers.h"
#include "workspace/handlers/app_lock_handlers.h"
#include "workspace/handlers/assistant_handlers.h"
#include "workspace/handlers/cli_handlers.h"
#include "workspace/handlers/editor_handlers.h"
#include "workspace/handlers/explorer_handlers.h"
#include "workspace/handlers/forward_handlers.h"
#include "workspace/handlers/history_tmux_handlers.h"
#include "workspace/handlers/follow_handlers.h"
#include "workspace/handlers/tool_handlers.h"
#include "workspace/handlers/host_editor_handlers.h"
#include "workspace/handlers/host_handlers.h"
#include "workspace/handlers/recording_handlers.h"
#include "workspace/handlers/saved_terminal_handlers.h"
#include "workspace/handlers/settings_handlers.h"
#include "workspace/handlers/shell_handlers.h"
#include "workspace/handlers/snippet_handlers.h"
#include "workspace/handlers/sync_handlers.h"
#include "workspace/handlers/terminal_handlers.h"
#include "workspace/handlers/view_handlers.h"
#include "workspace/shell/workspace.h"
#include "workspace/bindings/sync_binding.h"

namespace korvane::workspace {

using app::ActionId;

ActionOwner action_owner(ActionId id) {
  switch (id) {
    case ActionId::ConnectSelected:
    case ActionId::SelectPreviousHostRow:
    case ActionId::SelectNextHostRow:
    case ActionId::CollapseSelectedGroup:
    case ActionId::ExpandSelectedGroup: return ActionOwner::HostPanel;
    case ActionId::EditSelectedCredential:
    case ActionId::SelectPreviousCredential:
    case ActionId::SelectNextCredential: return ActionOwner::CredentialPanel;
    case ActionId::SelectPreviousForward:
    case ActionId::SelectNextForward:
    case ActionId::ToggleSelectedForward: return ActionOwner::ForwardPanel;
    case ActionId::CopyIfSelected:
    case ActionId::SendTab:
    case ActionId::SendBackTab: return ActionOwner::TerminalView;
    case ActionId::CloseFindFiles:
    case ActionId::CopyFindResults: return ActionOwner::FindFiles;
    case ActionId::ActualSizePreview:
    case ActionId::FitPreview:
    case ActionId::ZoomPreviewIn:
    case ActionId::ZoomPreviewOut: return ActionOwner::ImagePreview;
    case ActionId::Quit:
    case ActionId::ShowApp: return ActionOwner::Application;
    case ActionId::AboutApp:
    case ActionId::HideApp:
    case ActionId::HideOtherApps:
    case ActionId::ShowAllApps:
    case ActionId::MinimizeWindow:
    case ActionId::ZoomWindow: return ActionOwner::Nobody;
    default: return ActionOwner::Workspace;
  }
}

std::uint64_t record_of(const app::Action& action) {
  const auto* id = std::get_if<app::RecordId>(&action.payload);
  return id ? id->id : 0;
}

hosts::Id stored_record_of(const app::Action& action) {
  return static_cast<hosts::Id>(record_of(action));
}

bool installed_by_neighbour(ActionId id) {
  switch (id) {
    case ActionId::NewCredential:
    case ActionId::GenerateCredentialKey:
    case ActionId::EditCredential:
    case ActionId::CopyCredentialPublicKey:
    case ActionId::DeleteCredential: return true;
    default: return false;
  }
}

const std::map<ActionId, WorkspaceHandler>& workspace_handlers() {
  static const auto table = [] {
    std::map<ActionId, WorkspaceHandler> out;
    add_host_handlers(out);
    add_host_editor_handlers(out);
    add_terminal_handlers(out);
    add_view_handlers(out);
    add_shell_handlers(out);
    add_saved_terminal_handlers(out);
    add_recording_handlers(out);
    add_confirmation_handlers(out);
    add_app_lock_handlers(out);
    add_about_handlers(out);
    add_explorer_handlers(out);
    add_settings_handlers(out);
    add_cli_handlers(out);
    add_sync_handlers(out);
    add_editor_handlers(out);
    add_snippet_handlers(out);
    add_tool_handlers(out);
    add_follow_handlers(out);
    add_assistant_handlers(out);
    add_forward_handlers(out);
    add_docker_handlers(out);
    add_history_handlers(out);
    add_tmux_handlers(out);
    return out;
  }();
  return table;
}

bool workspace_takes(const Workspace& workspace, ActionId id) {
  switch (id) {
    case ActionId::FindNextInTerminal:
    case ActionId::FindPreviousInTerminal: return workspace.can_find_in_front_terminal();
    case ActionId::ScrollTerminalPageUp:
    case ActionId::ScrollTerminalPageDown: return workspace.can_scroll_front_terminal();
    // Sync acts once the hosts sync is there to run it.
    case ActionId::SetUpSync:
    case ActionId::SetUpSyncIn:
    case ActionId::SetUpWebDavSync:
    case ActionId::SetUpS3Sync:
    case ActionId::SetUpSyncWithCode:
    case ActionId::ShowSyncSetupCode:
    case ActionId::ChangeSyncLogin:
    case ActionId::SyncNow:
    case ActionId::ChangeSyncPassword:
    case ActionId::TurnOffSync:
    case ActionId::RemoveSyncDevice: return sync_of(workspace) != nullptr;
    case ActionId::ReviewSync: return sync_agreements_of(workspace) != nullptr;
    default: return true;
  }
}

void install_workspace_actions(Workspace& workspace) {
  QPointer<Workspace> weak(&workspace);
  const auto& handlers = workspace_handlers();
  for (const auto& info : app::action_infos()) {
    const auto id = *app::find_action(info.name);
    if (action_owner(id) != ActionOwner::Workspace || installed_by_neighbour(id)) continue;
    auto found = handlers.find(id);
    // An action whose panel is not built yet has no listener: its key reaches the view.
    if (found == handlers.end()) continue;
    const WorkspaceHandler* handler = &found->second;
    ui::on_action(
        &workspace, info.name,
        [weak, handler](const ui::ActionValue& value) {
          const auto* action = value.get<app::Action>();
          if (!weak || !action) return;
          (*handler)(*weak, *action);
        },
        [weak, id](const ui::ActionValue&) { return weak && workspace_takes(*weak, id); });
  }
}

}  // namespace korvane::workspace
