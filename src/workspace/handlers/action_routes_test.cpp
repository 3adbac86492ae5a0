// Every action of the program has a route: 209 to the workspace, the rest to the inner
// views, the application or nobody. The workspace listens for those it handles; the ones
// whose panel comes later are listed, with what they wait for, and have no listener.
#include "workspace/handlers/action_routes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <iostream>
#include <set>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/workspace_build.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

TEST(ActionRoutes, EveryActionHasARouteAndTheWorkspaceListensForItsOwn) {
  ui::clear_app_actions();
  testsupport::TempDir data("korvane-routes");
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  auto loaded = startup::load_startup_settings();
  QWidget window;
  Workspace* workspace = build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, &window);
  // Inside the workspace but outside every inner view that listens itself.
  QWidget* inside = workspace->dock();

  std::map<ActionOwner, std::size_t> owners;
  std::map<std::string_view, std::vector<std::string_view>> waiting;
  std::size_t handled = 0;
  ASSERT_EQ(app::action_infos().size(), app::kActionCount);
  for (const auto& info : app::action_infos()) {
    const ActionId id = *app::find_action(info.name);
    const ActionOwner owner = action_owner(id);
    ++owners[owner];
    const bool listens = ui::has_handler(inside, info.name);
    if (owner != ActionOwner::Workspace) {
      EXPECT_FALSE(listens) << info.name;
      EXPECT_FALSE(waits_for(id)) << info.name;
      continue;
    }
    const bool has_handler = workspace_handlers().contains(id) || installed_by_neighbour(id);
    EXPECT_EQ(listens, has_handler) << info.name;
    const auto reason = waits_for(id);
    EXPECT_NE(has_handler, reason.has_value()) << info.name;
    if (has_handler) ++handled;
    if (reason) waiting[*reason].push_back(info.name);
  }
  EXPECT_EQ(owners[ActionOwner::Workspace], 209u);
  EXPECT_EQ(owners[ActionOwner::HostPanel], 5u);
  EXPECT_EQ(owners[ActionOwner::CredentialPanel], 3u);
  EXPECT_EQ(owners[ActionOwner::ForwardPanel], 3u);
  EXPECT_EQ(owners[ActionOwner::TerminalView], 3u);
  EXPECT_EQ(owners[ActionOwner::FindFiles], 2u);
  EXPECT_EQ(owners[ActionOwner::ImagePreview], 4u);
  EXPECT_EQ(owners[ActionOwner::Application], 2u);
  EXPECT_EQ(owners[ActionOwner::Nobody], 6u);

  // The handlers built so far; everything else of the 209 waits for its panel.
  const std::set<ActionId> expected_handled{ActionId::NewLocalTerminal,
                                            ActionId::ConnectHost,
                                            ActionId::ConnectGroup,
                                            ActionId::DuplicateTerminal,
                                            ActionId::DuplicateFrontTerminal,
                                            ActionId::ReconnectTerminal,
                                            ActionId::ReconnectFrontTerminal,
                                            ActionId::AllowLegacyAlgorithms,
                                            ActionId::CloseTerminal,
                                            ActionId::CloseLocalTerminal,
                                            ActionId::RestartLocalTerminal,
                                            ActionId::CopyTerminal,
                                            ActionId::PasteTerminal,
                                            ActionId::SelectAllTerminal,
                                            ActionId::FindInTerminal,
                                            ActionId::FindNextInTerminal,
                                            ActionId::FindPreviousInTerminal,
                                            ActionId::DismissTerminalFind,
                                            ActionId::ClearTerminal,
                                            ActionId::ScrollTerminalPageUp,
                                            ActionId::ScrollTerminalPageDown,
                                            ActionId::RevealHost,
                                            ActionId::DuplicateHost,
                                            ActionId::MoveHostNode,
                                            ActionId::DeleteHost,
                                            ActionId::NewGroup,
                                            ActionId::NewChildGroup,
                                            ActionId::RenameGroup,
                                            ActionId::DeleteGroup,
                                            ActionId::ExpandAllGroups,
                                            ActionId::CollapseAllGroups,
                                            ActionId::ExportSshConfig,
                                            ActionId::ExportGroupSshConfig,
                                            ActionId::CopyHostAddress,
                                            ActionId::CopyHostId,
                                            ActionId::DeleteSnippet,
                                            ActionId::DeleteSnippetCategory,
                                            ActionId::NewSnippet,
                                            ActionId::NewSnippetIn,
                                            ActionId::EditSnippet,
                                            ActionId::NewSnippetCategory,
                                            ActionId::NewSnippetSubcategory,
                                            ActionId::RenameSnippetCategory,
                                            ActionId::ToggleSnippetCategory,
                                            ActionId::MoveSnippetNode,
                                            ActionId::EnterCommand,
                                            ActionId::CopyCommand,
                                            ActionId::ToggleTheme,
                                            ActionId::ZoomIn,
                                            ActionId::ZoomOut,
                                            ActionId::ZoomReset,
                                            ActionId::ZoomTerminalIn,
                                            ActionId::ZoomTerminalOut,
                                            ActionId::ZoomTerminalReset,
                                            ActionId::ToggleHostDetails,
                                            ActionId::MaximizeWindow,
                                            ActionId::RestoreWindow,
                                            ActionId::CloseActiveTab,
                                            ActionId::ToggleTerminalBroadcast,
                                            ActionId::ToggleBroadcastKeys,
                                            ActionId::SetBroadcastTarget,
                                            ActionId::ToggleHostList,
                                            ActionId::ToggleForwardList,
                                            ActionId::ToggleCredentialList,
                                            ActionId::ToggleHostPanel,
                                            ActionId::ToggleTool,
                                            ActionId::ToggleToolSidebar,
                                            ActionId::RefreshProcesses,
                                            ActionId::RefreshConnections,
                                            ActionId::SortProcesses,
                                            ActionId::ShowProcess,
                                            ActionId::EndProcess,
                                            ActionId::ToggleMonitorDetail,
                                            ActionId::RefreshServices,
                                            ActionId::ShowService,
                                            ActionId::ControlService,
                                            ActionId::RefreshDocker,
                                            ActionId::ToggleDockerProject,
                                            ActionId::ShowDockerObject,
                                            ActionId::ControlContainers,
                                            ActionId::RemoveDockerObject,
                                            ActionId::RefreshGpu,
                                            ActionId::ToggleGpuDevice,
                                            ActionId::ToggleAllGpuDevices,
                                            ActionId::KubernetesAction,
                                            ActionId::SendComposeInterrupt,
                                            ActionId::ToggleComposePane,
                                            ActionId::SendCompose,
                                            ActionId::SendComposeSnippet,
                                            ActionId::OpenPromotion,
                                            ActionId::NewHost,
                                            ActionId::NewHostInGroup,
                                            ActionId::EditHost,
                                            ActionId::NewTemporaryConnection,
                                            ActionId::QuickConnect,
                                            ActionId::OpenSavedTerminal,
                                            ActionId::CloseSavedTerminal,
                                            ActionId::RecordTerminal,
                                            ActionId::StopRecordingTerminal,
                                            ActionId::ToggleDirectoryFollow,
                                            ActionId::InstallDirectoryFollow,
                                            ActionId::DeleteForward,
                                            ActionId::StartForward,
                                            ActionId::StopForward,
                                            ActionId::NewForward,
                                            ActionId::EditForward,
                                            ActionId::ReviewSync,
                                            ActionId::LockApp,
                                            ActionId::ExplorerAction,
                                            ActionId::ExplorerShortcut,
                                            ActionId::ToggleFrontSyncBrowsing,
                                            ActionId::ToggleHiddenFiles,
                                            ActionId::SetFileSizeFormat,
                                            ActionId::NextTab,
                                            ActionId::PreviousTab,
                                            ActionId::SwitchToTab,
                                            ActionId::CloseTabs,
                                            ActionId::RenameTerminal,
                                            ActionId::DisconnectTerminal,
                                            ActionId::SendBreak,
                                            ActionId::OpenSettings,
                                            ActionId::CloseSettings,
                                            ActionId::EditorAction,
                                            ActionId::EditorShortcut,
                                            ActionId::CloseEditor,
                                            ActionId::OpenAssistantSettings,
                                            ActionId::OpenSftpFromTerminal,
                                            ActionId::OpenFrontTerminalSftp,
                                            ActionId::OpenExplorer,
                                            ActionId::OpenSftpFromExplorer,
                                            ActionId::CloseExplorer,
                                            ActionId::RenameExplorer,
                                            ActionId::AllowLegacyAlgorithmsInExplorer,
                                            ActionId::EnableAppLock,
                                            ActionId::ChangeAppLockPassword,
                                            ActionId::DisableAppLock,
                                            ActionId::OpenWebsite,
                                            ActionId::SetDefaultAiModel,
                                            ActionId::SetAssistantApproval,
                                            ActionId::DeleteAiProvider,
                                            ActionId::RefreshCliIntegration,
                                            ActionId::RefreshHistory,
                                            ActionId::ChooseHistoryFile,
                                            ActionId::RefreshTmux,
                                            ActionId::NewTmuxSession,
                                            ActionId::DetachTmux,
                                            ActionId::AttachTmuxSession,
                                            ActionId::RenameTmuxSession,
                                            ActionId::KillTmuxSession};
  std::set<ActionId> actual;
  for (const auto& [id, handler] : workspace_handlers()) actual.insert(id);
  EXPECT_EQ(actual, expected_handled);
  // The credential actions come with the credential dialog.
  EXPECT_EQ(handled, expected_handled.size() + 5);

  std::cout << "Workspace actions waiting for a later panel (" << 209 - handled << "):\n";
  for (const auto& [reason, names] : waiting) {
    std::cout << "  " << reason << ":";
    for (auto name : names) std::cout << " " << name;
    std::cout << "\n";
  }
}

// A waiting action finds no listener, so its key goes on; a handled one stops at the
// workspace; the find steps and page scrolls go on while no terminal is in front; a
// released workspace is no target.
TEST(ActionRoutes, OnlyHandledActionsStopAtTheWorkspaceAndAReleasedWorkspaceIsNoTarget) {
  ui::clear_app_actions();
  testsupport::TempDir data("korvane-routes");
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  auto loaded = startup::load_startup_settings();
  QWidget window;
  Workspace* workspace = build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, &window);
  ASSERT_TRUE(waits_for(ActionId::CheckForUpdates));
  EXPECT_FALSE(ui::dispatch_action(workspace->dock(), app::action_value(ActionId::CheckForUpdates)));
  EXPECT_TRUE(ui::dispatch_action(workspace->dock(), app::action_value(ActionId::ToggleHostDetails)));
  for (ActionId id : {ActionId::FindNextInTerminal, ActionId::FindPreviousInTerminal, ActionId::ScrollTerminalPageUp,
                      ActionId::ScrollTerminalPageDown}) {
    EXPECT_TRUE(ui::has_handler(workspace->dock(), app::full_name(id))) << app::full_name(id);
    EXPECT_FALSE(ui::dispatch_action(workspace->dock(), app::action_value(id))) << app::full_name(id);
  }
  delete workspace;
  QWidget outside(&window);
  EXPECT_FALSE(ui::dispatch_action(&outside, app::action_value(ActionId::ToggleHostDetails)));
}

}  // namespace
}  // namespace korvane::workspace
