// The system's request to open a folder, through the program's event filter, becomes a
// local terminal in that folder.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileOpenEvent>
#include <QTest>
#include <QUrl>

#include "app/actions/main_window.h"
#include "main/app_events.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "workspace/shell/workspace.h"

namespace korvane::app_main {
namespace {

TEST(AppEvents, AFolderTheSystemAsksToOpenBecomesALocalTerminalThere) {
  testsupport::TempDir data("korvane-app-events");
  testsupport::TempDir folder("korvane-opened");
  testsupport::ScopedEnv prompt("PS1", "$ ");
  auto built = workspace::build_test_workspace(data.path());
  app::set_main_window(&built->window);
  AppEvents events;
  qApp->installEventFilter(&events);

  QFileOpenEvent open(QUrl::fromLocalFile(QString::fromStdString(folder.path().string())));
  QCoreApplication::sendEvent(qApp, &open);
  workspace::Workspace* w = built->workspace;
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->local_terminal_panel(1) != nullptr; }, 5000));
  auto& view = w->local_terminal_panel(1)->view();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
  ASSERT_TRUE(view.send_text_to_terminal("pwd", true, false));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return workspace::screen_text(view).find(folder.path().string()) != std::string::npos; }, 10000))
      << workspace::screen_text(view);
  qApp->removeEventFilter(&events);
}

}  // namespace
}  // namespace korvane::app_main
