// The update dialog in the window, its buttons clicked: the changelog opens, Download
// fetches the release the loopback feed offers, and Restart hands the update over and
// quits.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/actions/action.h"
#include "app/actions/action_binding.h"
#include "app/actions/close_guard.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/button.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "update/qt/update_dialog.h"
#include "update/qt/updater.h"
#include "update/staged_installer.h"
#include "update/testing/file_tree.h"
#include "workspace/bindings/updater_binding.h"
#include "workspace/shell/testing/loopback_update_feed.h"
#include "app/actions/testing/quit_routine.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;
using Kind = update::UpdateState::Kind;

// Drives the update dialog by clicking its buttons against a loopback feed, with the quit routine
// replaced by a counter so the restart click does not end the test process. The updater is
// configured with that feed first, then goes to Available and to Ready while the test spins the
// event loop. The quit routine and the staged installer are shared by the whole process, so
// TearDown resets both.
class WorkspaceUpdateDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    app::set_quit_routine([this] { ++quits_; });
  }
  void TearDown() override {
    // The routine from SetUp captures this, so it has to be replaced before the fixture is
    // destroyed.
    app::set_quit_routine([] { QCoreApplication::quit(); });
    // An assertion can end the test before the staged installer is taken; clearing it keeps it
    // from reaching the next test.
    update::clear_staged_update_installer();
  }
  testsupport::TempDir data_{"korvane-update-dialog"};
  int quits_ = 0;
};

TEST_F(WorkspaceUpdateDialog, ItsButtonsReachTheUpdater) {
  LoopbackFeed feed(data_.path());
  auto built = build_test_workspace(data_.path());
  Workspace* w = built->workspace;
  // With automatic updates off the check stops at Available, which leaves the download to the
  // button.
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.update.automatic = false; });
  updater_of(*w)->configure(feed.build(data_.path() / "updates"));
  const auto state = [&] { return updater_of(*w)->snapshot().state.kind; };
  ui::dispatch_action(w, app::action_value(app::ActionId::CheckForUpdates));
  ASSERT_TRUE(QTest::qWaitFor([&] { return state() == Kind::Available; }, 20000))
      << updater_of(*w)->snapshot().state.error;
  ui::dispatch_action(w, app::action_value(app::ActionId::ShowUpdate));
  auto* dialog = w->findChild<update::UpdateDialog*>();
  ASSERT_NE(dialog, nullptr);

  std::vector<QString> opened;
  // Set before the click, so the address is recorded here instead of being opened.
  w->open_address = [&](const QString& address) { opened.push_back(address); };
  ui::find_element<shared::Button>(dialog, "open-changelog")->click();
  EXPECT_EQ(opened, std::vector<QString>{"https://korvane.app/changelog"});

  ui::find_element<shared::Button>(dialog, "download-update")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state() == Kind::Ready; }, 20000)) << updater_of(*w)->snapshot().state.error;
  // Looked up again on every poll, because the button may not be there or visible until the dialog
  // shows the Ready state. The assignment inside the condition is intended.
  shared::Button* restart = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (restart = ui::find_element<shared::Button>(dialog, "restart-to-update")) && restart->isVisible(); },
      5000));
  restart->click();
  EXPECT_EQ(quits_, 1);
  const auto staged = update::take_staged_update_installer();
  ASSERT_TRUE(staged);
  // The new program is already in place under the feed's root, though the test only takes the
  // staged installer.
  EXPECT_EQ(update::testing::read_all(feed.root / "korvane"), "#!/bin/sh\necho new\n");
}

}  // namespace
}  // namespace korvane::workspace
