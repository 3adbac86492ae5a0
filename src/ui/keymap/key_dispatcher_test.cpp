/*
 * Sends key events to a shown window and checks whether the keymap's action runs or the key
 * reaches the focused view. The window holds a panel with the context "Panel", in it a terminal
 * with the context "Terminal", and beside the panel a plain view with no context, so one key can
 * be tried inside and outside a context. A test registers handlers and bindings, then usually
 * calls press(), which moves the focus and clicks the key. Keys that the filter lets through end
 * up in the recorders' lists.
 */
#include "ui/keymap/key_dispatcher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/keymap/action_dispatch.h"
#include "ui/keymap/key_context.h"
#include "ui/keymap/keymap.h"
#include "ui/keymap/testing/action_handlers.h"

namespace korvane::ui {
namespace {

// An action named at run time, so one type stands in for many actions. It holds only a view of the
// name, so the text must outlive the value; the tests pass literals.
struct Named {
  std::string_view name;
  std::string_view action_name() const { return name; }
  bool operator==(const Named&) const = default;
};

// A focusable view that records the keys that reach it.
class KeyRecorder : public QWidget {
 public:
  explicit KeyRecorder(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
  std::vector<int> keys;

 protected:
  // keyClick() sends presses of the modifier keys as well, so Ctrl+N arrives as Control and then
  // N; only N is recorded. The base class is not called, which leaves the event accepted and keeps
  // it from travelling on to the parent.
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    if (k != Qt::Key_Control && k != Qt::Key_Shift && k != Qt::Key_Alt && k != Qt::Key_Meta) keys.push_back(k);
  }
};

class KeyDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_key_dispatcher();
    app_keymap().clear();
    testing::clear_app_actions();
    auto* layout = new QVBoxLayout(&window);
    panel = new QWidget(&window);
    set_key_context(panel, "Panel");
    auto* panel_layout = new QVBoxLayout(panel);
    terminal = new KeyRecorder(panel);
    set_key_context(terminal, "Terminal");
    panel_layout->addWidget(terminal);
    plain = new KeyRecorder(&window);
    layout->addWidget(panel);
    layout->addWidget(plain);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() names a view of this window only while the window is active, and
    // press() asserts on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Application handlers capture a test's locals by reference, so they must be gone before another
  // test presses a key.
  void TearDown() override {
    app_keymap().clear();
    testing::clear_app_actions();
  }
  void press(KeyRecorder* target, Qt::Key key, Qt::KeyboardModifiers mods) {
    target->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), target);
    // keyClick() sends a ShortcutOverride before the KeyPress, so both branches of the filter take
    // part.
    QTest::keyClick(target, key, mods);
  }
  // `keys` must be a keystroke that make_key_binding() accepts, because its result is dereferenced
  // unchecked.
  void bind(const char* keys, ActionValue action, std::optional<std::string_view> context = {}) {
    app_keymap().bind({*make_key_binding(keys, std::move(action), context)});
  }

  QWidget window;
  QWidget* panel = nullptr;
  KeyRecorder* terminal = nullptr;
  KeyRecorder* plain = nullptr;
};

TEST_F(KeyDispatcherTest, RunsTheListenerNearestTheFocus) {
  std::vector<std::string> ran;
  on_action(panel, "t::Copy", [&](const ActionValue&) { ran.push_back("panel"); });
  on_app_action("t::Copy", [&](const ActionValue&) { ran.push_back("app"); });
  bind("ctrl-shift-c", ActionValue(Named{"t::Copy"}));
  // The terminal has no listener of its own, so the walk goes up to the panel's. The plain view's
  // only ancestor is the window, which has none either, so the second press falls back to the
  // application's handler.
  press(terminal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  press(plain, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ran, (std::vector<std::string>{"panel", "app"}));
  EXPECT_TRUE(terminal->keys.empty());
  EXPECT_TRUE(plain->keys.empty());
}

// A menu opened over a view takes its own arrows and Enter: the view's bindings for
// them stay with the view.
TEST_F(KeyDispatcherTest, AnOpenMenuKeepsItsKeysFromTheViewBelow) {
  int moves = 0;
  on_action(panel, "t::Down", [&](const ActionValue&) { ++moves; });
  bind("down", ActionValue(Named{"t::Down"}), "Panel");
  QMenu menu(terminal);
  QAction* first = menu.addAction("first");
  QAction* second = menu.addAction("second");
  menu.popup(window.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // The terminal is the menu's parent, yet neither "Terminal" nor "Panel" is in the chain: the
  // walk stops at a popup window.
  EXPECT_EQ(key_context_chain(&menu), std::vector<std::string>{});
  menu.setActiveAction(first);
  QTest::keyClick(&menu, Qt::Key_Down);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(menu.activeAction(), second);
  menu.close();
  press(terminal, Qt::Key_Down, Qt::NoModifier);
  EXPECT_EQ(moves, 1) << "the view's own binding still holds";
}

TEST_F(KeyDispatcherTest, NoOpInContextFreesTheKeystrokeForTheView) {
  int runs = 0;
  on_app_action("t::NewHost", [&](const ActionValue&) { ++runs; });
  bind("ctrl-n", ActionValue(Named{"t::NewHost"}));
  // Both bindings match in the terminal, and the one with the context has to win. Its no-op makes
  // the filter let N through. The plain view lacks that context, so there the first binding runs.
  bind("ctrl-n", ActionValue{}, "Terminal");
  press(terminal, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(terminal->keys, (std::vector<int>{Qt::Key_N}));
  press(plain, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(plain->keys.empty());
}

TEST_F(KeyDispatcherTest, AWindowThatIsNotActiveStillRunsTheKeymapForItsFocus) {
  int runs = 0;
  on_action(panel, "t::NewTab", [&](const ActionValue&) { ++runs; });
  bind("ctrl-shift-t", ActionValue(Named{"t::NewTab"}));
  terminal->setFocus();
  // Another window takes the activation: the first one's focused view still gets its keys.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_EQ(window.focusWidget(), terminal);
  ASSERT_NE(QApplication::focusWidget(), terminal);
  // Built by hand because press() asserts that its target has the application's focus, which the
  // terminal lacks while the other window is active. The filter then has to go by the focus widget
  // of the terminal's own window.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(terminal, &override);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::sendEvent(terminal, &press);
  // One run, not two: the override only claims the key, and the press dispatches the action.
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(terminal->keys.empty());
}

TEST_F(KeyDispatcherTest, UnhandledOrUnboundKeysReachTheView) {
  // K has a binding but has_taker() finds no handler for it; J has no binding at all. Both must
  // come through.
  bind("ctrl-k", ActionValue(Named{"t::Nobody"}));
  press(terminal, Qt::Key_K, Qt::ControlModifier);
  press(terminal, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(terminal->keys, (std::vector<int>{Qt::Key_K, Qt::Key_J}));
}

// The keymap's answer to a key's ShortcutOverride stands only for the press Qt sends right after
// it: a press of another moment, or to another widget, is looked up again.
TEST_F(KeyDispatcherTest, AnOverrideLeftAloneAnswersOnlyItsOwnPress) {
  int runs = 0;
  on_app_action("t::Later", [&](const ActionValue&) { ++runs; });
  struct Row {
    const char* name;
    KeyRecorder* overridden;
    quint64 press_time;
  };
  // The override is sent at time 1. The first row changes only the press's time, to 2; the second
  // keeps time 1 but sends the override to another view. Each row thus breaks one half of the
  // filter's comparison.
  for (const Row& row : {Row{"a later press", terminal, 2}, Row{"a press to another view", plain, 1}}) {
    app_keymap().clear();
    runs = 0;
    terminal->keys.clear();
    // As the window system's keys come: the override, then the press, spontaneous.
    row.overridden->setFocus();
    qt_sendShortcutOverrideEvent(row.overridden, 1, Qt::Key_L, Qt::ControlModifier);
    // Bound between the override and the press, so the two lookups differ: reusing the declined
    // answer would leave `runs` at 0 and record L.
    bind("ctrl-l", ActionValue(Named{"t::Later"}));
    terminal->setFocus();
    QKeyEvent press_event(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier);
    press_event.setTimestamp(row.press_time);
    QSpontaneKeyEvent::setSpontaneous(&press_event);
    // notify() rather than sendEvent(), which would clear the spontaneous flag just set.
    QApplication::instance()->notify(terminal, &press_event);
    EXPECT_EQ(runs, 1) << row.name;
    EXPECT_TRUE(terminal->keys.empty()) << row.name;
  }
}

// A listener that declines passes the action on outward; when every listener declines,
// the key goes on to the focused view.
TEST_F(KeyDispatcherTest, ADecliningListenerPassesTheActionOnAndTheKeyToTheView) {
  // The guards read these flags at each key press, so the rows can change who takes the action
  // without registering again.
  bool inner_takes = false, outer_takes = false;
  std::vector<std::string> ran;
  on_action(
      panel, "t::FindNext", [&](const ActionValue&) { ran.push_back("panel"); },
      [&](const ActionValue&) { return inner_takes; });
  on_action(
      &window, "t::FindNext", [&](const ActionValue&) { ran.push_back("window"); },
      [&](const ActionValue&) { return outer_takes; });
  bind("f3", ActionValue(Named{"t::FindNext"}));
  struct Row {
    bool inner, outer;
    std::vector<std::string> ran;
    std::vector<int> keys;
  };
  // With true, true the walk ends at the panel. With false, true the panel declines and the window
  // runs it. With false, false nobody takes it, so F3 is recorded.
  for (const Row& row :
       {Row{true, true, {"panel"}, {}}, Row{false, true, {"window"}, {}}, Row{false, false, {}, {Qt::Key_F3}}}) {
    inner_takes = row.inner;
    outer_takes = row.outer;
    ran.clear();
    terminal->keys.clear();
    press(terminal, Qt::Key_F3, Qt::NoModifier);
    EXPECT_EQ(ran, row.ran) << row.inner << row.outer;
    EXPECT_EQ(terminal->keys, row.keys) << row.inner << row.outer;
  }
  // Both flags are still false from the last row: the listeners exist, but none takes the action.
  EXPECT_TRUE(testing::has_handler(terminal, "t::FindNext"));
  EXPECT_FALSE(has_taker(terminal, ActionValue(Named{"t::FindNext"})));
  EXPECT_FALSE(dispatch_action(terminal, ActionValue(Named{"t::FindNext"})));
}

TEST_F(KeyDispatcherTest, KeymapComesBeforeQtShortcuts) {
  int qt_shortcut = 0, ours = 0;
  auto* action = new QAction(&window);
  action->setShortcut(QKeySequence("Ctrl+Shift+N"));
  action->setShortcutContext(Qt::WindowShortcut);
  window.addAction(action);
  QObject::connect(action, &QAction::triggered, [&] { ++qt_shortcut; });
  // Shows that the Qt shortcut works while the keymap declines the key; without this, the
  // unchanged count after the second press would prove nothing.
  press(plain, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(qt_shortcut, 1);  // nothing of ours bound yet
  on_app_action("t::NewHost", [&](const ActionValue&) { ++ours; });
  bind("ctrl-shift-n", ActionValue(Named{"t::NewHost"}));
  // Now the filter accepts the override, so Qt does not trigger its shortcut and the count stays
  // at 1.
  press(plain, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ours, 1);
  EXPECT_EQ(qt_shortcut, 1);
}

TEST_F(KeyDispatcherTest, ListenerSeesThePayloadAndGoesWithItsView) {
  struct Tab {
    int position;
    std::string_view action_name() const { return "t::Tab"; }
    bool operator==(const Tab&) const = default;
  };
  std::vector<int> seen;
  auto* listener = new QWidget(&window);
  // get<Tab>() is non-null because both bindings hold a Tab; an action of another type under the
  // same name would give null.
  on_action(&window, "t::Tab", [&](const ActionValue& a) { seen.push_back(a.get<Tab>()->position); });
  bind("alt-2", ActionValue(Tab{2}));
  bind("alt-3", ActionValue(Tab{3}));
  // Pressed in the reverse of the binding order, so {3, 2} shows that each key brings its own
  // payload.
  press(plain, Qt::Key_3, Qt::AltModifier);
  press(plain, Qt::Key_2, Qt::AltModifier);
  EXPECT_EQ(seen, (std::vector<int>{3, 2}));
  on_action(listener, "t::Other", [&](const ActionValue&) { seen.push_back(-1); });
  delete listener;
  EXPECT_FALSE(dispatch_action(plain, ActionValue(Named{"t::Other"})));
}

}  // namespace
}  // namespace korvane::ui
