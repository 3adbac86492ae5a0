// Every action of the program has a route: to the workspace, to an inner view, to the
// application or to nobody. The workspace listens for those it handles; the ones
// whose panel comes later are listed, with what they wait for, and have no listener.
#include "workspace/assembly/program_wiring.h"
#include "workspace/handlers/action_routes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>
#include <iostream>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/workspace_build.h"
#include "workspace/bindings/sync_binding.h"
#include "workspace/handlers/testing/waits_for.h"
#include "ui/keymap/testing/action_handlers.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

TEST(ActionRoutes, EveryActionHasARouteAndTheWorkspaceListensForItsOwn) {
  ui::testing::clear_app_actions();
  testsupport::TempDir data("korvane-routes");
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  auto loaded = startup::load_startup_settings();
  QWidget window;
  Workspace* workspace =
      build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &window);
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
    const bool listens = ui::testing::has_handler(inside, info.name);
    if (owner != ActionOwner::Workspace) {
      EXPECT_FALSE(listens) << info.name;
      EXPECT_FALSE(testing::waits_for(id)) << info.name;
      continue;
    }
    const bool has_handler = workspace_handlers().contains(id) || installed_by_neighbour(id);
    EXPECT_EQ(listens, has_handler) << info.name;
    const auto reason = testing::waits_for(id);
    EXPECT_NE(has_handler, reason.has_value()) << info.name;
    if (has_handler) ++handled;
    if (reason) waiting[*reason].push_back(info.name);
  }
  // A handler under an action routed elsewhere would never be installed.
  for (const auto& [id, handler] : workspace_handlers()) {
    EXPECT_EQ(action_owner(id), ActionOwner::Workspace) << app::full_name(id);
    EXPECT_FALSE(installed_by_neighbour(id)) << app::full_name(id);
  }

  std::cout << "Workspace actions waiting for a later panel (" << owners[ActionOwner::Workspace] - handled << "):\n";
  for (const auto& [reason, names] : waiting) {
    std::cout << "  " << reason << ":";
    for (auto name : names) std::cout << " " << name;
    std::cout << "\n";
  }
  // An action with no listener is a key that does nothing.
  EXPECT_TRUE(waiting.empty()) << "workspace actions without a handler";
}

// The window in front goes away into the task bar; a minimised or hidden one comes back.
TEST(ActionRoutes, ShowOrHideAppPutsTheWindowInFrontAwayAndBringsItBack) {
  ui::testing::clear_app_actions();
  testsupport::TempDir data("korvane-routes");
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  auto loaded = startup::load_startup_settings();
  QWidget window;
  Workspace* workspace =
      build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto toggle = app::action_value(ActionId::ShowOrHideApp);
  EXPECT_TRUE(ui::dispatch_action(workspace->dock(), toggle));
  EXPECT_TRUE(window.isMinimized());
  EXPECT_TRUE(ui::dispatch_action(workspace->dock(), toggle));
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  window.hide();
  EXPECT_TRUE(ui::dispatch_action(workspace->dock(), toggle));
  EXPECT_TRUE(window.isVisible());
}

// A waiting action finds no listener, so its key goes on; a handled one stops at the
// workspace; the find steps and page scrolls go on while no terminal is in front; a
// released workspace is no target.
TEST(ActionRoutes, OnlyHandledActionsStopAtTheWorkspaceAndAReleasedWorkspaceIsNoTarget) {
  ui::testing::clear_app_actions();
  testsupport::TempDir data("korvane-routes");
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.path().string());
  auto loaded = startup::load_startup_settings();
  QWidget window;
  Workspace* workspace =
      build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &window);
  // Whichever action still waits: the list shrinks as panels land.
  for (const auto& info : app::action_infos()) {
    const ActionId id = *app::find_action(info.name);
    if (action_owner(id) != ActionOwner::Workspace || !testing::waits_for(id)) continue;
    EXPECT_FALSE(ui::dispatch_action(workspace->dock(), app::action_value(id))) << info.name;
    break;
  }
  // The window's sync service takes the sync actions, with or without a location.
  ASSERT_TRUE(sync_of(*workspace));
  EXPECT_TRUE(ui::dispatch_action(workspace->dock(), app::action_value(ActionId::SyncNow)));
  EXPECT_TRUE(ui::dispatch_action(workspace->dock(), app::action_value(ActionId::ToggleHostDetails)));
  for (ActionId id : {ActionId::FindNextInTerminal, ActionId::FindPreviousInTerminal, ActionId::ScrollTerminalPageUp,
                      ActionId::ScrollTerminalPageDown}) {
    EXPECT_TRUE(ui::testing::has_handler(workspace->dock(), app::full_name(id))) << app::full_name(id);
    EXPECT_FALSE(ui::dispatch_action(workspace->dock(), app::action_value(id))) << app::full_name(id);
  }
  delete workspace;
  QWidget outside(&window);
  EXPECT_FALSE(ui::dispatch_action(&outside, app::action_value(ActionId::ToggleHostDetails)));
}

}  // namespace
}  // namespace korvane::workspace
