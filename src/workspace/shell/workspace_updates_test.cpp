// The updater in the window: a whole update over a loopback feed walked by keyboard from
// the title bar's badge to the restart; the next start's word on it; the settings the
// updater follows; the web addresses its actions open.
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "app/actions/action_binding.h"
#include "app/actions/close_guard.h"
#include "base/digest.h"
#include "i18n/i18n.h"
#include "https/testing/https_test_server.h"
#include "settings/store.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_panel.h"
#include "shared/button.h"
#include "shared/notifications.h"
#include "terminal/qt/local_terminal_panel.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "build_info/build_info.h"
#include "update/testing/lighttpd_test_server.h"
#include "update/testing/minisign_test_keys.h"
#include "update/portable_installer.h"
#include "update/qt/update_dialog.h"
#include "update/qt/updater.h"
#include "update/staged_installer.h"
#include "update/testing/file_tree.h"
#include "update/testing/zip_test_package.h"
#include "workspace/handlers/settings_handlers.h"
#include "workspace/bindings/updater_binding.h"
#include "workspace/shell/testing/loopback_update_feed.h"
#include "app/actions/testing/quit_routine.h"
#include "shared/testing/notices.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::ActionId;

// Walks the updater through a test workspace by dispatched actions and key presses, with quitting
// replaced by a counter. One test takes an update from the check to the staged installer and the
// applied.json marker; the next writes such a marker itself and starts a workspace on it, so the
// two halves of a restart are covered without restarting. The last covers settings and web
// addresses. Most results arrive through the event loop, hence the polling with qWaitFor.
void dispatch(Workspace* w, ActionId id) {
  ui::dispatch_action(w, app::action_value(id));
}

// Joins title and message with one space, so a caller compares a single string. An empty result
// means no toast with that id is up yet, which lets a caller poll for it.
std::optional<QString> toast_text(QWidget& window, std::string_view id) {
  for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
    if (toast->notification().id == id) return toast->notification().title + " " + toast->notification().message;
  return std::nullopt;
}

class WorkspaceUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    app::set_quit_routine([this] { ++quits_; });
  }
  void TearDown() override {
    // The counting routine captures this and must not outlive the fixture.
    app::set_quit_routine([] { QCoreApplication::quit(); });
    update::clear_staged_update_installer();
    // The locale is shared by the whole process and the tests here change it, so it is put back
    // for whatever runs next.
    i18n::set_locale("zh-CN");
  }
  testsupport::TempDir data_{"korvane-updates-window"};
  int quits_ = 0;
};

// Looks the panel up on each poll, since it may not exist at first, and returns false if terminal
// 1 is not Running within 10 seconds.
bool local_running(Workspace* w) {
  return QTest::qWaitFor(
      [&] {
        auto* local = w->local_terminal_panel(1);
        return local && local->view().engine().lifecycle().state == terminal::LifecycleState::Running;
      },
      10000);
}

TEST_F(WorkspaceUpdates, FromTheBadgeToTheRestartByKeyboard) {
  LoopbackFeed feed(data_.path());
  const fs::path& root = feed.root;
  auto built = build_test_workspace(data_.path(), std::nullopt, true);
  Workspace* w = built->workspace;
  // The dialog's note further down expects exactly 1 local terminal, and restart_counts leaves out
  // one that is not Running, so the shell has to be up first.
  ASSERT_TRUE(local_running(w));
  updater_of(*w)->configure(feed.build(data_.path() / "updates"));

  // Automatic updates (the default) download what the check finds; the badge comes once it is ready.
  dispatch(w, ActionId::CheckForUpdates);
  // The badge is found while it may still be hidden; its becoming visible is what signals the
  // finished download.
  auto* badge = ui::find_element<shared::Button>(w, "update-available");
  ASSERT_NE(badge, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge->isVisible(); }, 20000)) << updater_of(*w)->snapshot().state.error;
  EXPECT_EQ(badge->text(), "Korvane 0.2.0 is ready to install");
  // Changes the language under a badge already on show, so its text has to be rebuilt and not just
  // chosen at creation. English must be back before the later comparisons with English text.
  i18n::set_locale("ja");
  EXPECT_TRUE(QTest::qWaitFor([&] { return badge->text() == "Korvane 0.2.0 のインストール準備ができました"; }, 2000))
      << badge->text().toStdString();
  i18n::set_locale("en");
  ASSERT_TRUE(QTest::qWaitFor([&] { return badge->text() == "Korvane 0.2.0 is ready to install"; }, 2000));
  // The settings tab's About page reads the same updater.
  auto* settings = open_settings_tab(*w);
  const auto about = std::ranges::find(settings_panel::SETTINGS_CATEGORIES, std::string_view("about"),
                                       &settings_panel::CategoryEntry::id);
  // The panel takes a position, not an id: an entry third in the table gives 2.
  settings->show_category(std::size_t(about - settings_panel::SETTINGS_CATEGORIES.begin()));
  EXPECT_EQ(ui::find_element<QLabel>(settings, "update-status")->text(),
            "Korvane 0.2.0 is downloaded. Restart Korvane to finish updating.");

  // The whole path uses the keyboard: Space on the focused badge opens the dialog.
  badge->setFocus();
  QTest::keyClick(badge, Qt::Key_Space);
  auto* dialog = w->findChild<update::UpdateDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* restart = ui::find_element<shared::Button>(dialog, "restart-to-update");
  // The restart button already has the focus when the dialog opens, so Return is enough without
  // any Tab.
  EXPECT_EQ(dialog->focusWidget(), restart);
  EXPECT_EQ(ui::find_element<QLabel>(dialog, "update-restart-note")->text(), "Restarting closes 1 local terminal.");
  QTest::keyClick(restart, Qt::Key_Return);
  EXPECT_EQ(quits_, 1) << "no quit question: the note told the user";
  // Has to come before TearDown, which clears the staged installer.
  const auto staged = update::take_staged_update_installer();
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->program, root / "korvane");
  EXPECT_EQ(update::testing::read_all(root / "korvane"), "#!/bin/sh\necho new\n");
  // The marker is left for the next start, which compares it with the version then running.
  EXPECT_TRUE(fs::exists(data_.path() / "updates" / "applied.json"));
}

TEST_F(WorkspaceUpdates, TheNextStartSaysWhetherTheUpdateTook) {
  const std::string running(build_info().version);
  fs::create_directories(data_.path() / "updates");
  // The marker names the running version as its target, so this start counts as a successful
  // update. If the version were 0.1.0, the file would hold {"to":"0.1.0","from":"0.0.1"}. The
  // temporary stream closes at the end of the statement, so the file is complete before the
  // workspace is built.
  std::ofstream(data_.path() / "updates" / "applied.json") << R"({"to":")" << running << R"(","from":"0.0.1"})";
  auto built = build_test_workspace(data_.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return toast_text(built->window, "previous-update").has_value(); }, 5000));
  EXPECT_EQ(*toast_text(built->window, "previous-update"),
            QString::fromStdString("Update complete Korvane is now " + running + "."));
  // The marker is used up by the start that reports it, so a later start does not announce the
  // same update again.
  EXPECT_FALSE(fs::exists(data_.path() / "updates" / "applied.json"));
}

TEST_F(WorkspaceUpdates, FollowsTheSettingsAndOpensTheWebsitesPages) {
  auto built = build_test_workspace(data_.path());
  Workspace* w = built->workspace;
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) {
    s.update.automatic = false;
    s.update.channel = settings::UpdateChannel::Beta;
  });
  // Checked without waiting: the changed setting has to reach the updater before update_settings
  // returns.
  EXPECT_FALSE(updater_of(*w)->snapshot().automatic);

  // A development build offers nothing: no dialog, and the download page is the website's.
  dispatch(w, ActionId::ShowUpdate);
  EXPECT_EQ(w->findChild<update::UpdateDialog*>(), nullptr);
  std::vector<QString> opened;
  w->open_address = [&](const QString& address) { opened.push_back(address); };
  dispatch(w, ActionId::OpenDownloadPage);
  // The download page was opened under English and comes first in the list. The changelog then
  // follows the locale: en adds no path segment, ja adds ja, and zh-CN is shortened to zh.
  for (const char* locale : {"en", "ja", "zh-CN"}) {
    i18n::set_locale(locale);
    dispatch(w, ActionId::OpenChangelog);
  }
  EXPECT_EQ(opened, (std::vector<QString>{"https://korvane.app/download", "https://korvane.app/changelog",
                                          "https://korvane.app/ja/changelog", "https://korvane.app/zh/changelog"}));
}

}  // namespace
}  // namespace korvane::workspace
