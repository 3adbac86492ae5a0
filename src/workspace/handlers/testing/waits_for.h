#pragma once

// What a routed workspace action without a handler waits for; none when it is handled:
// the routes' test lists the actions still waiting by the part that is to take them.

#include <optional>
#include <string_view>

#include "app/actions/action.h"
#include "workspace/handlers/action_routes.h"

namespace korvane::workspace::testing {

inline std::optional<std::string_view> waits_for(app::ActionId id) {
  if (action_owner(id) != ActionOwner::Workspace || installed_by_neighbour(id) || workspace_handlers().contains(id))
    return std::nullopt;
  switch (id) {
    case app::ActionId::ImportSshConfig:
    case app::ActionId::ImportKnownHosts:
    case app::ActionId::ImportTabby:
    case app::ActionId::ImportXshell:
    case app::ActionId::ImportMobaXterm:
    case app::ActionId::ImportSecureCrt: return "host import";
    case app::ActionId::ToggleTerminalBroadcast:
    case app::ActionId::SetBroadcastTarget:
    case app::ActionId::ToggleBroadcastKeys:
    case app::ActionId::ToggleHostPanel:
    case app::ActionId::ToggleHostList:
    case app::ActionId::ToggleForwardList:
    case app::ActionId::ToggleCredentialList:
    case app::ActionId::ToggleToolSidebar:
    case app::ActionId::ToggleTool: return "workspace shell (sidebars, tab commands, broadcast)";
    case app::ActionId::ToggleComposePane:
    case app::ActionId::SendCompose:
    case app::ActionId::SendComposeInterrupt:
    case app::ActionId::SendComposeSnippet:
    case app::ActionId::RecordTerminal:
    case app::ActionId::StopRecordingTerminal:
    case app::ActionId::InstallDirectoryFollow:
    case app::ActionId::ToggleDirectoryFollow: return "workspace features (compose pane, recording, directory follow)";
    case app::ActionId::OpenExplorer:
    case app::ActionId::OpenSftpFromTerminal:
    case app::ActionId::OpenFrontTerminalSftp:
    case app::ActionId::OpenSftpFromExplorer:
    case app::ActionId::ToggleFrontSyncBrowsing:
    case app::ActionId::ExplorerAction:
    case app::ActionId::ExplorerShortcut:
    case app::ActionId::CloseExplorer:
    case app::ActionId::RenameExplorer:
    case app::ActionId::AllowLegacyAlgorithmsInExplorer: return "file explorer";
    case app::ActionId::EnableAppLock:
    case app::ActionId::ChangeAppLockPassword:
    case app::ActionId::DisableAppLock:
    case app::ActionId::LockApp: return "app lock";
    case app::ActionId::OpenSettings:
    case app::ActionId::CloseSettings: return "settings panel";
    case app::ActionId::CheckForUpdates:
    case app::ActionId::DownloadUpdate:
    case app::ActionId::ShowUpdate:
    case app::ActionId::RestartToUpdate:
    case app::ActionId::OpenDownloadPage:
    case app::ActionId::OpenChangelog:
    case app::ActionId::OpenWebsite:
    case app::ActionId::OpenPromotion: return "updater and notices";
    default: return "tool panels (processes, services, connections, GPU, history, tmux, Docker, Kubernetes, assistant)";
  }
}

}  // namespace korvane::workspace::testing
