/*
 * Runs a real AppShell in a real window and checks it from outside: links sent over the instance
 * socket, settings changed through the store, and the window state file written on close. Each
 * test points XDG_RUNTIME_DIR at a temporary folder before it builds the shell, because the
 * constructor starts the socket server. Locals are destroyed in reverse order, so the window goes
 * before that folder does.
 */
#include "workspace/app_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "app/startup/data_dir.h"
#include "app/tray/tray.h"
#include "base/atomic_file.h"
#include "i18n/i18n.h"
#include "ssh/sftp/transfer_limit.h"
#include "app/startup/instance_id.h"
#include "cli/cli_server.h"
#include "cli/hand_over.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/main_window.h"
#include "workspace/window_state.h"
#include "workspace/workspace.h"

namespace korvane::workspace {
namespace {

// Runs the event loop until the condition holds or about five seconds have passed. The condition
// is asked once more at the end, so one met by the last batch of events still counts.
bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(AppShell, ServesTheInstanceSocketAndOpensHandedOverLinks) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto loaded = startup::load_startup_settings();

  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, startup::OpenLink{"ssh://first", {}, {}}, &window);
  window.setCentralWidget(shell);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Korvane");
  EXPECT_EQ(ui::find_element<Workspace>(&window, "workspace"), shell->workspace());
  ASSERT_NE(shell->cli_server(), nullptr);
  // Launch requests are opened once the workspace is in place.
  ASSERT_TRUE(process_until([&] { return shell->workspace()->kept_links().size() == 1; }));

  // Minimized first, so that the check below can tell whether the handed-over link brought the
  // window back.
  window.showMinimized();
  QApplication::processEvents();
  // Built from the same two calls as in start_cli_server, so both ends agree on the name.
  const std::string socket = startup::instance_pipe_name(startup::resolve_data_dir());
  ASSERT_TRUE(cli::forward_to_running_instance(socket, startup::OpenLink{"ssh://second", "T", {}}));
  ASSERT_TRUE(process_until([&] { return shell->workspace()->kept_links().size() == 2; }));
  EXPECT_EQ(shell->workspace()->kept_links()[1], (startup::OpenLink{"ssh://second", "T", {}}));
  EXPECT_FALSE(window.isMinimized());

  // The shell is gone before a late activation arrives: nothing happens.
  delete shell;
  // The server went with the shell, so the hand-over finds nobody to answer. The events are then
  // processed once to let a callback that was already posted run against the destroyed shell.
  EXPECT_FALSE(cli::forward_to_running_instance(socket, std::nullopt));
  QApplication::processEvents();
}

TEST(AppShell, AppliesTheSettingsNowAndAfterEveryChange) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir dir;
  const auto path = dir.write("settings.json", R"({"language":"en","transfers":{"parallel":5}})");
  auto loaded = settings::load_settings(path);
  MainWindow window;
  auto* shell = new AppShell(loaded.store, loaded.problem, std::nullopt, &window);
  window.setCentralWidget(shell);
  EXPECT_EQ(i18n::current_locale(), "en");
  EXPECT_TRUE(app::tray::tray_status().installed);
  EXPECT_EQ(ssh::sftp::parallel_transfers.load(), 5u);

  // No events are processed between this change and the checks, so the hooks and the write to the
  // file must be done by the time update_settings returns.
  settings::update_settings(*loaded.store, [](settings::AppSettings& s) {
    s.language = settings::UiLanguage::Ja;
    s.transfers.parallel = 8;
  });
  EXPECT_EQ(i18n::current_locale(), "ja");
  EXPECT_EQ(ssh::sftp::parallel_transfers.load(), 8u) << "the SFTP batches' limit follows the setting";
  EXPECT_NE(base::read_file(path).value().find("\"ja\""), std::string::npos);
  window.close();
}

TEST(AppShell, SavesTheWindowsPlaceOnEveryCloseRequest) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  const auto path = startup::resolve_data_dir() / "window.json";
  // A file left from an earlier run would let the load below succeed even if closing saved
  // nothing.
  std::filesystem::remove(path);
  auto loaded = startup::load_startup_settings();
  MainWindow window;
  window.setCentralWidget(new AppShell(loaded.store, loaded.problem, std::nullopt, &window));
  window.setGeometry(40, 60, 1000, 700);
  window.show();
  QApplication::processEvents();
  window.close();
  auto saved = load_window_state(path);
  ASSERT_TRUE(saved);
  // Compared with the window's actual size, not 1000 by 700, since the platform may not grant the
  // requested geometry.
  EXPECT_EQ(saved->width, static_cast<float>(window.width()));
  EXPECT_EQ(saved->height, static_cast<float>(window.height()));
  EXPECT_FALSE(saved->maximized);
  ASSERT_TRUE(saved->display);
  EXPECT_EQ(saved->display->size(), 36u);
}

}  // namespace
}  // namespace korvane::workspace
