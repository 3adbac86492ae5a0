// The Keyboard shortcuts page over a real store and the application's key dispatcher:
// recording by key presses, refusals, disabling and restoring, and the keymap built from it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "app/shortcuts/install.h"
#include "i18n/i18n.h"
#include "settings_panel/settings_panel.h"
#include "settings_panel/settings_view.h"
#include "settings_panel/shortcuts_editor.h"
#include "shared/key_caps.h"
#include "shared/notifications.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "settings/testing/wait_for_saves.h"
#include "shared/testing/notices.h"
#include "settings_panel/testing/settings_view_watch.h"
#include "settings_panel/testing/settings_panel_watch.h"

namespace korvane::settings_panel {
namespace {

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;

// Each test gets its own settings file, store, window and panel. dir is declared before the store
// and so destroyed after it.
class ShortcutsPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app::shortcuts::init_shortcuts(); }

  void SetUp() override {
    i18n::set_locale("en");
    // The same call opens and closes each test, so bindings that one test installs do not carry
    // over into the next.
    app::shortcuts::install_key_bindings({});
    panel = new SettingsPanel(store, nullptr, nullptr, &window);
    window.resize(1200, 800);
    panel->resize(1200, 800);
    window.show();
    window.activateWindow();
    // Recording depends on QApplication::focusWidget(), which needs an active window; without this
    // wait, key presses could miss the recorder.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The same index as in page(); the two must change together.
    panel->show_category(4);
  }
  void TearDown() override {
    // The panel goes first, while its window and store still exist; deleting it also takes it out
    // of the window's children. Pending saves are then awaited before the temporary folder
    // disappears.
    delete panel;
    settings::testing::wait_for_saves(*store);
    app::shortcuts::install_key_bindings({});
  }

  template <class T = QWidget>
  T* element(const std::string& id) {
    return ui::find_element<T>(panel, id);
  }
  ShortcutsEditor& editor() { return *panel->shortcuts_editor(); }
  settings::Shortcuts stored() const { return settings::settings_snapshot(*store)->shortcuts; }
  // Presses the row's keys button by keyboard, then the keys in the recorder that takes the focus.
  void record(const std::string& id, Qt::Key key, Qt::KeyboardModifiers mods) {
    auto* keys = element<QAbstractButton>("shortcut-keys-" + id);
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_Space);
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
    // checks.
    ASSERT_EQ(QApplication::focusWidget(), element("shortcut-recorder-" + id));
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  }
  // The newest notification is the last in the list; an empty string means that none is shown.
  QString last_warning() {
    const auto toasts = shared::testing::toasts(shared::notification_area(&window));
    return toasts.empty() ? QString() : toasts.back()->notification().message;
  }
  // Looked up at each call, so a test sees the rows as they stand after its latest settings
  // change.
  const SettingPage& page() const { return testing::pages(testing::view(*panel)).at(4); }

  testsupport::TempDir dir;
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings(dir.path() / "settings.json").store;
  QWidget window;
  SettingsPanel* panel = nullptr;
};

TEST_F(ShortcutsPage, ListsEveryShortcutInItsGroupWithNotesOnlyForShellKeys) {
  ASSERT_EQ(page().groups.size(), 4u);
  std::vector<std::size_t> sizes;
  for (const auto& group : page().groups) sizes.push_back(group.rows.size());
  // In group order General, Tabs, Terminal, Editor: 15 + 9 + 12 + 1 = 37 rows. A new default
  // shortcut changes one of these numbers.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{15, 9, 12, 1}));
  EXPECT_EQ(page().groups[0].title, "General");
  EXPECT_EQ(page().groups[0].rows[0].title, "New host");
  for (const auto& group : page().groups)
    for (const auto& row : group.rows) {
      // With an empty store no row has a note and none counts as changed, so whatever the cases
      // below find comes from the entry they store.
      EXPECT_TRUE(row.description.isEmpty()) << row.key;
      EXPECT_FALSE(row_differs(row)) << row.key;
    }
  EXPECT_EQ(element<shared::KeyCapsButton>("shortcut-keys-new-host")->accessibleName(), "Ctrl+Shift+N");
  // One entry covers the whole digit row, so its label shows a range instead of a single key.
  EXPECT_EQ(element<shared::KeyCapsButton>("shortcut-keys-switch-to-tab")->accessibleName(), "Alt+1…9");
  EXPECT_EQ(element<shared::KeyCapsButton>("shortcut-keys-maximize-window")->accessibleName(), "None");
  EXPECT_FALSE(element("shortcut-disable-maximize-window")->isEnabled()) << "nothing to disable";

  struct Case {
    std::string id, keystroke;
    bool note;
  };
  // Just the first case expects a note: Ctrl+N on new-host is left to the shell in a terminal.
  // Adding Shift or using Alt avoids that, and neither the terminal's own copy shortcut nor the
  // system-wide one gets a note.
  for (const Case& c :
       {Case{"new-host", "ctrl-n", true}, Case{"new-host", "ctrl-shift-n", false}, Case{"new-host", "alt-n", false},
        Case{"terminal-copy", "ctrl-c", false}, Case{"show-hide-app", "ctrl-k", false}}) {
    // Replaces the whole map, so no case sees the entry of the one before.
    settings::update_settings(*store, [&](settings::AppSettings& s) { s.shortcuts = {{c.id, c.keystroke}}; });
    // Without this flag a misspelled id would match no row and the case would pass without
    // checking anything.
    bool found = false;
    for (const auto& group : page().groups)
      for (const auto& row : group.rows)
        if (row.key == "shortcut-" + c.id) {
          found = true;
          EXPECT_EQ(row.description.isEmpty(), !c.note) << c.id << " " << c.keystroke;
          EXPECT_TRUE(row_differs(row));
        }
    EXPECT_TRUE(found);
  }
}

TEST_F(ShortcutsPage, RecordingTakesTheKeysAndStoresWhatIsAccepted) {
  // Refused: already used (and the binding it belongs to does not run), no modifier.
  record("quick-connect", Qt::Key_N, kCtrl | kShift);
  EXPECT_EQ(last_warning(), "Ctrl+Shift+N is already used by “New host”.");
  // Goes to the same box without a new click, because a refusal keeps the recording open.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
  EXPECT_EQ(last_warning(), "A shortcut needs Ctrl or Alt, or one of F1–F12.");
  // Neither stored nor refused: modifier keys are skipped before the check, so the recorder goes
  // on waiting.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Shift, kShift);
  EXPECT_NE(editor().recording(), nullptr) << "a lone modifier waits";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(editor().recording(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), element("shortcut-keys-quick-connect")) << "focus back where it was";
  // After two refusals, a lone modifier and Escape, nothing may have reached the store.
  EXPECT_TRUE(stored().empty());

  // The digit row: any digit stands for 1..9; its default removes the entry.
  settings::update_settings(*store, [](settings::AppSettings& s) { s.shortcuts = {{"switch-to-tab", "ctrl-1"}}; });
  record("switch-to-tab", Qt::Key_5, kAlt);
  EXPECT_TRUE(stored().empty());
  record("switch-to-tab", Qt::Key_5, kCtrl);
  EXPECT_EQ(stored(), (settings::Shortcuts{{"switch-to-tab", "ctrl-1"}}));

  // Accepted (that it runs in the program, outside terminals only, and that nothing runs
  // while recording: workspace/shell/workspace_settings_pages_test.cpp).
  record("new-host", Qt::Key_N, kCtrl);
  // The entry recorded earlier for the digit row must survive this one.
  EXPECT_EQ(stored(), (settings::Shortcuts{{"new-host", "ctrl-n"}, {"switch-to-tab", "ctrl-1"}}));
  EXPECT_EQ(element<shared::KeyCapsButton>("shortcut-keys-new-host")->accessibleName(), "Ctrl+N");

  // The system-wide entry asks the hotkey facility, which this display has not.
  record("show-hide-app", Qt::Key_K, kCtrl | kAlt);
  EXPECT_EQ(last_warning(), "Ctrl+Alt+K can’t be used system-wide. Another app may be using it.");
  // Focusing another row's button sends the box a focus-out event, which ends the recording
  // without Escape and without storing anything.
  element("shortcut-keys-new-host")->setFocus();
  EXPECT_EQ(editor().recording(), nullptr) << "leaving the recorder drops the recording";
  EXPECT_FALSE(element("shortcut-recorder-show-hide-app")->isVisible());
}

TEST_F(ShortcutsPage, DisableEnableAndRestoreDefault) {
  // Begins with a keystroke other than the default, so that enabling again can be told apart from
  // bringing the old one back.
  settings::update_settings(*store, [](settings::AppSettings& s) { s.shortcuts = {{"new-host", "alt-shift-n"}}; });
  auto* disable = element<QAbstractButton>("shortcut-disable-new-host");
  disable->click();
  EXPECT_EQ(stored(), (settings::Shortcuts{{"new-host", std::nullopt}}));
  EXPECT_TRUE(disable->isChecked());
  EXPECT_EQ(disable->toolTip(), "Enable");
  EXPECT_EQ(element<shared::KeyCapsButton>("shortcut-keys-new-host")->accessibleName(), "None");
  disable->click();
  EXPECT_TRUE(stored().empty()) << "Enable brings the default back, not the old keystroke";
  EXPECT_EQ(element<shared::KeyCapsButton>("shortcut-keys-new-host")->accessibleName(), "Ctrl+Shift+N");
  // One reset button to a changed shortcut: the row's, there only while it differs.
  const auto resets = [&] {
    // Counts the buttons under either name, the settings view's own or the shortcut control's,
    // that are visible and enabled in this row. A second button beside the control's would make
    // the count 2.
    int shown = 0;
    for (auto* row : panel->findChildren<QWidget*>("setting-row")) {
      if (row->property("settingKey").toString() != "shortcut-new-host" || !row->isVisibleTo(panel)) continue;
      for (auto* b : row->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(panel) && b->isEnabled() &&
            (b->accessibleName() == i18n::localize("settings.view.reset") ||
             b->accessibleName() == i18n::localize("settings.shortcuts.reset")))
          ++shown;
    }
    return shown;
  };
  EXPECT_EQ(resets(), 0);
  settings::update_settings(*store, [](settings::AppSettings& s) { s.shortcuts = {{"new-host", "alt-shift-n"}}; });
  // Lets queued events run, so the rows have caught up with the store before the buttons are
  // counted.
  QApplication::processEvents();
  EXPECT_EQ(resets(), 1);
  auto* reset = element<QAbstractButton>("shortcut-reset-new-host");
  EXPECT_EQ(reset->accessibleName(), "Restore default");
  reset->click();
  EXPECT_TRUE(stored().empty());
  QApplication::processEvents();
  EXPECT_EQ(resets(), 0) << "nothing left to restore";
  // The control keeps its reset button in place and merely disables it, which is why the count
  // above also asks for isEnabled().
  EXPECT_FALSE(reset->isEnabled());
  settings::update_settings(*store, [](settings::AppSettings& s) { s.shortcuts = {}; });

  settings::update_settings(*store, [](settings::AppSettings& s) { s.shortcuts = {{"quit", std::nullopt}}; });
  // Index 14 is the last of the 15 General rows; the key is asserted next, so a change of order
  // fails clearly.
  const auto& row = page().groups[0].rows[14];
  ASSERT_EQ(row.key, "shortcut-quit");
  EXPECT_TRUE(row_differs(row));
  // Resets through the row's own callback instead of a button click. A null entry must count as a
  // difference before it and be gone from the store afterwards.
  reset_row(row);
  EXPECT_TRUE(stored().empty());
  EXPECT_FALSE(row_differs(page().groups[0].rows[14]));
}

}  // namespace
}  // namespace korvane::settings_panel
