// Settings pages in the window, their controls worked as the user works them: a recorded
// shortcut runs in the program, the command-line page installs an agent's skill, and the
// General page's Disable asks for the lock's password.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/actions/payloads.h"
#include "app/shortcuts/install.h"
#include "app/startup/data_dir.h"
#include "host/host_panel.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "settings/sidebar_tool.h"
#include "settings/store.h"
#include "settings_panel/categories.h"
#include "settings_panel/settings_panel.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/item_views.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/chrome/window_state.h"
#include "workspace/dock/dock_area.h"
#include "workspace/handlers/settings_handlers.h"
#include "workspace/lock/app_lock.h"
#include "workspace/lock/app_lock_record.h"
#include "workspace/shell/app_shell.h"
#include "workspace/shell/main_window.h"
#include "workspace/shell/workspace.h"
#include "settings/testing/wait_for_saves.h"
#include "settings_panel/testing/drawn_whole.h"
#include "settings_panel/testing/settings_pages.h"
#include "host/testing/host_panel_rows.h"
#include "settings_panel/testing/settings_panel_watch.h"
#include "workspace/shell/testing/app_shell_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;

namespace fs = std::filesystem;

// Gives the page's position by its id, so the tests don't depend on the order of the pages. An
// unknown id isn't reported: it gives the number of categories, one past the last valid position.
std::size_t category(std::string_view id) {
  const auto at = std::ranges::find(settings_panel::SETTINGS_CATEGORIES, id, &settings_panel::CategoryEntry::id);
  return std::size_t(at - settings_panel::SETTINGS_CATEGORIES.begin());
}

// A lock whose keychain entry holds `record` (none: the lock is off), loaded.
std::shared_ptr<AppLock> loaded_lock(std::optional<base::SecretString> record) {
  // The keychain is played by two functions, so the system's own is never touched. Reading gives
  // the same record each time, and writing reports success but stores nothing, so a change to the
  // lock doesn't show in a later read.
  AppLockKeychain keychain;
  keychain.read = [record]() -> std::expected<std::optional<base::SecretString>, AppLockReadFailure> { return record; };
  keychain.write = [](const base::SecretString&) -> std::expected<void, std::string> { return {}; };
  auto lock = AppLock::create(std::move(keychain));
  // Loading finishes later, so events run until the lock is no longer busy, for five seconds at
  // most. The result of the wait is dropped: a lock still busy is returned as it is, and a test
  // that needs its state checks that itself.
  lock->begin_load();
  (void)QTest::qWaitFor([&] { return !lock->state().busy; }, 5000);
  return lock;
}

// Home and runtime folders are temporary ones, so installing a skill or starting the program can't
// touch the files of whoever runs the tests.
class WorkspaceSettingsPages : public ::testing::Test {
 protected:
  void SetUp() override { i18n::set_locale("en"); }
  testsupport::TempDir data_{"korvane-settings-pages"};
  testsupport::TempDir home_{"korvane-settings-pages-home"};
  testsupport::TempDir runtime_{"korvane-runtime"};
  // Declared after the folders because members are built in order and destroyed in reverse: the
  // paths exist when they are read here, and the variables are let go before the folders are
  // removed.
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  testsupport::ScopedEnv env_runtime_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

// In the program as it starts: a keystroke already used is refused and runs nothing while
// recording; an accepted one is stored and, once the settings apply, runs its command
// outside terminals, not inside one.
TEST_F(WorkspaceSettingsPages, ARecordedShortcutRunsInTheProgram) {
  // load_startup_settings() takes no path, so the folder has to be set in the environment before
  // it is called.
  testsupport::ScopedEnv env_data("KORVANE_DATA_DIR", data_.path().string());
  app::shortcuts::init_shortcuts();
  auto loaded = startup::load_startup_settings();
  MainWindow window;
  // Passed a lock without a record, so no password stands between the start and the workspace.
  auto* shell =
      new AppShell(loaded.store, loaded.problem, std::nullopt, &window, program_wiring(), loaded_lock(std::nullopt));
  window.setCentralWidget(shell);
  window.resize(1300, 800);
  window.show();
  window.activateWindow();
  // The shell has no workspace at first. It is made while events run, so the pointer may be used
  // only after this wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::workspace(*shell) != nullptr; }, 10000));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Workspace& w = *testing::workspace(*shell);
  auto* settings = open_settings_tab(w);
  ASSERT_NE(settings, nullptr);
  settings->show_category(category("shortcuts"));
  // Space presses the focused button and starts the recording. The keystroke itself is sent to
  // whatever has the focus after that, as a real one would be, and not to the button by name.
  const auto record = [&](const std::string& id, Qt::Key key, Qt::KeyboardModifiers mods) {
    auto* keys = ui::find_element<QAbstractButton>(settings, "shortcut-keys-" + id);
    ASSERT_NE(keys, nullptr) << id;
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  };
  // Takes a new snapshot at each call; one held from before a recording wouldn't show what was
  // stored since.
  const auto stored = [&] { return settings::settings_snapshot(*loaded.store)->shortcuts; };

  // The refused keystroke: had it run its command instead, the host dialog looked for next would
  // have opened.
  record("quick-connect", Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(shown_dialog("host-dialog", 300), nullptr) << "no binding sees a key while recording";
  // A refusal leaves the recording going, so Escape ends it before the next one begins.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(stored().empty());

  record("new-host", Qt::Key_N, Qt::ControlModifier);
  // Compares the whole set: only the accepted change is there, and the refused one left no entry
  // for quick-connect.
  EXPECT_EQ(stored(), (settings::Shortcuts{{"new-host", "ctrl-n"}}));
  // Anywhere outside a terminal and a text field: the hosts' tree.
  w.hosts()->update([](hosts::HostData& d) {
    // The test never connects to this host; it is there for the hosts' tree.
    return hosts::add_host(d, hosts::new_host_draft("127.0.0.1", 1, "nobody", true, std::nullopt));
  });
  w.chrome().show_sidebar_page(SidebarPage::Hosts);
  QWidget* tree = host::testing::tree(*w.host_panel());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->isVisible(); }, 2000));
  tree->setFocus();
  // Whether a binding runs depends on where the focus is, so the key is sent only once the tree
  // really has it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }, 2000));
  QTest::keyClick(tree, Qt::Key_N, Qt::ControlModifier);
  shared::Dialog* made = shown_dialog("host-dialog");
  ASSERT_NE(made, nullptr) << "the new keystroke opens a new host";
  made->cancel();
  // The dialog must be gone before the terminal part, which checks that no such dialog is open and
  // would otherwise find this one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_dialog("host-dialog", 0) == nullptr; }, 2000));
  // Inside a terminal the keystroke goes to the shell: its companion there is another.
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
  // The new terminal is the tab in front, so the active tab's id leads to its panel.
  auto* terminal = w.local_terminal_panel(w.active_tab()->id);
  ASSERT_NE(terminal, nullptr);
  QWidget* view = &terminal->view();
  // The dialog may have taken the activation, and without an active window the view can't get the
  // keyboard focus.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
  view->setFocus();
  // The focus may land on a widget inside the view, which counts as being in the terminal too.
  const auto in_view = [&] {
    QWidget* at = QApplication::focusWidget();
    return at && (at == view || view->isAncestorOf(at));
  };
  ASSERT_TRUE(QTest::qWaitFor(in_view, 2000));
  // The same keystroke that opened the dialog from the tree a moment ago; only the place of the
  // focus differs.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(shown_dialog("host-dialog", 300), nullptr) << "not in a terminal";
  // Settings are saved in the background, so the writes have to end before the shell and the data
  // folder go.
  settings::testing::wait_for_saves(*loaded.store);
  // Deleted by hand while the store and the window still exist. A Qt child takes itself off its
  // parent when destroyed, so the window doesn't delete it again.
  delete shell;
  // The bindings belong to the whole process; left in place, the recorded Ctrl+N would work in
  // later tests too.
  app::shortcuts::install_key_bindings({});
}

// The command-line page's Install writes the agent's skill where the agent reads it.
TEST_F(WorkspaceSettingsPages, TheCommandLinePagesInstallWritesTheSkill) {
  auto built = build_test_workspace(data_.path());
  Workspace& w = *built->workspace;
  auto* settings = open_settings_tab(w);
  ASSERT_NE(settings, nullptr);
  settings->show_category(category("external_cli"));
  QWidget* page =
      settings_panel::testing::page_widget(settings_panel::testing::view(*settings), int(category("external_cli")));
  shared::Button* install = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Looked up afresh at each try, since the page may replace the button while it finds out
        // what is installed. Only an enabled button that reads Install is ready to be pressed.
        install = ui::find_element<shared::Button>(page, "skill-codex");
        return install && install->isEnabled() && install->text() == i18n::localize("settings.cli.install");
      },
      10000));
  const fs::path skill = home_.path() / ".codex" / "skills" / "korvane" / "SKILL.md";
  // Shows that the file found after the click was written by it.
  ASSERT_FALSE(fs::exists(skill));
  install->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(skill); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // Page and button are both looked up again, because the refresh after installing may have
        // replaced the ones found before. The change from Install to Remove shows that the page
        // noticed the new file.
        auto* now = ui::find_element<shared::Button>(
            settings_panel::testing::page_widget(settings_panel::testing::view(*settings),
                                                 int(category("external_cli"))),
            "skill-codex");
        return now && now->text() == i18n::localize("settings.cli.remove");
      },
      10000))
      << "the page follows";
}

// With the lock on, the General page's Disable asks for the lock's password.
TEST_F(WorkspaceSettingsPages, TheGeneralPagesDisableAsksForTheLocksPassword) {
  auto built = build_test_workspace(data_.path());
  Workspace& w = *built->workspace;
  // A record made from the password "pw" in the form the keychain holds, so the lock loads as
  // switched on and is opened below with the same password.
  auto lock = loaded_lock(write_app_lock_record({*make_app_lock_verifier(base::SecretString("pw"))}));
  ASSERT_TRUE(lock->state().enabled);
  lock->unlock(base::SecretString("pw"));
  // Unlocking runs on after the call returns. Waiting for both flags makes sure that the password
  // was accepted and that no work is still under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lock->state().locked && !lock->state().busy; }, 10000));
  // As the app shell hands its lock to the window.
  set_app_lock(lock);
  // The window needs the lock as well as the process-wide setting above, which is cleared again at
  // the end so that later tests start without one.
  w.app_lock().join(lock);
  auto* settings = open_settings_tab(w);
  ASSERT_NE(settings, nullptr);
  settings->show_category(category("application"));
  QWidget* page =
      settings_panel::testing::page_widget(settings_panel::testing::view(*settings), int(category("application")));
  auto* disable = ui::find_element<shared::Button>(page, "app-lock-disable");
  ASSERT_NE(disable, nullptr);
  // Showing a page and enabling its controls can take a few rounds of events, and a click on a
  // disabled button does nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return disable->isVisibleTo(page) && disable->isEnabled(); }, 5000));
  disable->click();
  shared::Dialog* ask = shown_dialog("app-lock-dialog");
  ASSERT_NE(ask, nullptr);
  // The title tells that this is the question asked before disabling, and not another one about
  // the lock.
  EXPECT_EQ(ask->windowTitle(), i18n::localize("app_lock.disable_title"));
  // Cancelled, so the lock stays on and no dialog is left over when the window is destroyed.
  ask->cancel();
  set_app_lock(nullptr);
}

// The settings in one half of a split centre, in the window at its first size, the tool
// sidebar closed and open: the tab stands whole in the centre, and on every page each row's
// title shows whole, wrapped where it needs, and every text and control inside the page's
// view, which scrolls down only.
TEST_F(WorkspaceSettingsPages, InHalfASplitCentreTheRowTitlesShowWhole) {
  // Two languages, each with the tool sidebar closed and open, make four rounds with a window of
  // their own. Titles differ in length and in where they can wrap, and the open sidebar leaves the
  // centre narrower.
  for (const char* language : {"en", "ja"}) {
    for (const bool tools : {false, true}) {
      SCOPED_TRACE(std::string(language) + (tools ? ", the tool sidebar open" : ""));
      // The raw text stops inside the quotes of the language value, and the last piece closes
      // both: for "en" it ends in `"language": "en"}`.
      auto built = build_test_workspace(
          data_.path(), std::string(R"({"local_terminal": {"shell": "/bin/sh"}, "language": ")") + language + "\"}",
          false, {int(kDefaultWidth), int(kDefaultHeight)}, true);
      built->runtime->apply();
      Workspace* w = built->workspace;
      w->open_local_terminal_tab(w->start_local_shell());
      ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::OpenSettings)));
      auto* panel = static_cast<settings_panel::SettingsPanel*>(w->dock_tabs().panels().settings_tab());
      ASSERT_NE(panel, nullptr);
      // The terminal was opened first and is tab 1. Moving the settings to the right of its group
      // splits the centre, which makes the two groups checked next.
      w->dock()->move_panel(panel, w->dock()->group_of(w->local_terminal_panel(1)), DropZone::Right);
      ASSERT_EQ(w->dock()->groups().size(), 2u);
      if (tools) {
        ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                                app::ToolChoice{settings::SidebarTool::Snippets})));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->chrome().tool_sidebar()->isVisible(); }, 5000));
      }
      // Twice, because laying out one level can post new layout events for the next; sizes read
      // too early would be the old ones.
      QApplication::processEvents();
      QApplication::processEvents();
      // A loose bound on purpose, as the split needn't be exact: in a centre 900 px wide the tab
      // has to stay under 600.
      EXPECT_LT(panel->width(), w->dock()->width() * 2 / 3) << "about half the centre";
      // Both rectangles are turned into the window's coordinates, as positions relative to
      // different parents can't be compared.
      const QRect centre(w->dock()->mapTo(w, QPoint()), w->dock()->size());
      EXPECT_TRUE(centre.contains(QRect(panel->mapTo(w, QPoint()), panel->size())))
          << "the tab runs out of the centre, " << panel->width() << " px wide in " << w->dock()->width();
      // Each fault is reported on its own and the round goes on, so one run lists all that it
      // finds.
      for (const std::string& fault : settings_panel::testing::cuts_of_tab(*panel)) ADD_FAILURE() << fault;
      for (std::size_t at = 0; at < settings_panel::SETTINGS_CATEGORIES.size(); ++at) {
        SCOPED_TRACE(settings_panel::SETTINGS_CATEGORIES[at].id);
        // Only the page on show is sure to be laid out, so each is brought up and given its events
        // before it is measured.
        panel->show_category(at);
        QApplication::processEvents();
        QApplication::processEvents();
        auto* page = qobject_cast<QScrollArea*>(
            settings_panel::testing::page_widget(settings_panel::testing::view(*panel), int(at)));
        ASSERT_NE(page, nullptr);
        for (QWidget* texts : page->widget()->findChildren<QWidget*>("setting-texts")) {
          const std::string title = texts->accessibleName().toStdString();
          // Seen from the viewport, so the right edges can be compared directly. The lower edge
          // isn't checked: a row further down is reached by scrolling.
          const QRect shown(texts->mapTo(page->viewport(), QPoint()), texts->size());
          EXPECT_LE(shown.right(), page->viewport()->rect().right()) << title << " runs past the view";
          // Narrower than its longest word, or shorter than its lines, it cuts its text.
          EXPECT_GE(texts->width(), texts->minimumSizeHint().width()) << title;
          // heightForWidth() gives the height the wrapped lines need at the present width. It is
          // -1 for a widget whose height doesn't depend on its width, and the check then passes.
          EXPECT_GE(texts->height(), texts->heightForWidth(texts->width())) << title;
        }
        for (const std::string& fault : settings_panel::testing::cuts_on_page(*page)) ADD_FAILURE() << fault;
      }
      panel->show_category(0);
      auto* first = settings_panel::testing::page_widget(settings_panel::testing::view(*panel), 0)
                        ->findChild<QWidget*>("setting-texts");
      ASSERT_NE(first, nullptr);
      // Ties the round to its language: the first row's title has to be the translated one, and
      // the rows found above really are rows with titles.
      EXPECT_EQ(first->accessibleName(), i18n::localize("settings.appearance.language"));
      // The style sheet belongs to the whole application, so it is emptied before the next round
      // builds its window.
      qApp->setStyleSheet(QString());
    }
  }
  i18n::set_locale("en");
}
}  // namespace
}  // namespace korvane::workspace
