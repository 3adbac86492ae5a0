/*
 * Tests the installed keymap by sending real key events to focused widgets and comparing the
 * actions that ran. A fixture window holds one view for each context of interest; handlers append
 * to `ran`, while keys that no action consumed land in the view's `keys`. The keymap is shared by
 * the whole process and set up once for the suite, so tests that press keys install their own
 * overrides first. The last two tests cover the deferred Quit and ShowApp handlers.
 */
#include "app/shortcuts/install.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/actions/action_binding.h"
#include "app/actions/close_guard.h"
#include "app/actions/main_window.h"
#include "ui/keymap/key_context.h"
#include "app/actions/testing/quit_routine.h"

namespace korvane::app::shortcuts {
namespace {

// A focusable view that records the keys reaching it, modifier presses aside.
class View : public QWidget {
 public:
  // A null context leaves the view without one, so only window-wide bindings apply to it.
  View(QWidget* parent, const char* context) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    if (context) ui::set_key_context(this, context);
  }
  std::vector<QString> keys;

 protected:
  // Does not call the base class, so the event stays accepted and does not travel on to the parent
  // widget.
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    // QTest sends separate presses for the modifiers of a chord; recording them would put extra
    // entries before the key itself.
    if (k == Qt::Key_Control || k == Qt::Key_Shift || k == Qt::Key_Alt || k == Qt::Key_Meta) return;
    keys.push_back(QKeySequence(e->keyCombination()).toString());
  }
};

// The kit's own action, bound before the program's bindings are first installed.
struct KitRedo {
  // SetUp registers the handler under this same name.
  std::string_view action_name() const { return "kit::Redo"; }
  bool operator==(const KitRedo&) const = default;
};

// Adds the payload to the name, so a test can tell apart actions that share an id: SwitchToTab
// with position 3 becomes "korvane::SwitchToTab 3". An explorer command gives its kind as a
// number, so renumbering that enum changes the expected strings.
std::string describe(const Action& a) {
  std::string text(a.action_name());
  if (const auto* tab = std::get_if<TabPosition>(&a.payload)) text += " " + std::to_string(tab->position);
  if (const auto* c = std::get_if<ExplorerCommand>(&a.payload))
    text += " " + std::to_string(static_cast<int>(c->kind)) + (c->side == PaneSide::Local ? " local" : " remote");
  return text;
}

class Shortcuts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before init_shortcuts, which captures whatever the keymap holds as the kit's base.
    // Bound later, this key would vanish at the next rebuild.
    ui::app_keymap().bind({*ui::make_key_binding("ctrl-shift-z", ui::ActionValue(KitRedo{}))});
    init_shortcuts();
  }

  // The widgets are new for each test, so `keys` starts empty, unlike the keymap, which carries
  // over.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    plain = new View(&window, nullptr);
    terminal = new View(&window, "Terminal");
    find_bar = new View(&window, "TerminalFind");
    auto* remote = new QWidget(&window);
    ui::set_key_context(remote, "RemoteFileList");
    auto* remote_layout = new QVBoxLayout(remote);
    // The table sits inside a parent with a context of its own, so bindings can depend on which
    // file list holds it.
    remote_table = new View(remote, "DataTable");
    remote_layout->addWidget(remote_table);
    auto* hosts = new QWidget(&window);
    ui::set_key_context(hosts, "HostPanel");
    auto* hosts_layout = new QVBoxLayout(hosts);
    host_tree = new View(hosts, "HostTree");
    hosts_layout->addWidget(host_tree);
    for (QWidget* w : {static_cast<QWidget*>(plain), static_cast<QWidget*>(terminal), static_cast<QWidget*>(find_bar),
                       remote, hosts})
      layout->addWidget(w);

    // The workspace listens on the window; the terminal and the tree for their own.
    for (auto id : {ActionId::NewHost, ActionId::NewGroup, ActionId::CopyTerminal, ActionId::SwitchToTab,
                    ActionId::ZoomIn, ActionId::ZoomTerminalIn, ActionId::ExplorerShortcut,
                    ActionId::FindNextInTerminal, ActionId::NextTab, ActionId::PreviousTab, ActionId::ExplorerAction})
      on_action(&window, id, [this](const Action& a) { ran.push_back(describe(a)); });
    on_action(terminal, ActionId::SendTab, [this](const Action& a) { ran.push_back("terminal: " + describe(a)); });
    on_action(host_tree, ActionId::CollapseSelectedGroup, [this](const Action& a) { ran.push_back(describe(a)); });
    ui::on_action(&window, "kit::Redo", [this](const ui::ActionValue&) { ran.push_back("kit::Redo"); });

    window.show();
    window.activateWindow();
    // Focus needs an active window; without this wait the focus checks in press could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Presses the keys in `view` and gives what ran.
  std::vector<std::string> press(View* view, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Cleared so that the result covers this press alone. An empty result means that no handler
    // ran, whether the key was unbound or bound to a no-op.
    ran.clear();
    view->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, key, mods);
    return ran;
  }

  using Ran = std::vector<std::string>;
  QWidget window;
  // Children of `window`, which deletes them.
  View *plain, *terminal, *find_bar, *remote_table, *host_tree;
  std::vector<std::string> ran;
};

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;

TEST_F(Shortcuts, DefaultsRunTheirActionsInTheirContexts) {
  // An earlier test may have left overrides installed.
  install_key_bindings({});
  EXPECT_EQ(press(plain, Qt::Key_N, kCtrl | kShift), Ran{"korvane::NewHost"});
  EXPECT_EQ(press(terminal, Qt::Key_N, kCtrl | kShift), Ran{"korvane::NewHost"});
  EXPECT_EQ(press(terminal, Qt::Key_C, kCtrl | kShift), Ran{"korvane::CopyTerminal"});
  // One row covers nine keys: alt-1 stands for alt-1 to alt-9, and the digit pressed becomes the
  // position.
  EXPECT_EQ(press(plain, Qt::Key_3, kAlt), Ran{"korvane::SwitchToTab 3"});
  EXPECT_EQ(press(plain, Qt::Key_Tab, kCtrl), Ran{"korvane::NextTab"});
  // Qt reports Shift+Tab as Key_Backtab, and the row's ctrl-shift-tab still has to match it.
  EXPECT_EQ(press(plain, Qt::Key_Backtab, kCtrl | kShift), Ran{"korvane::PreviousTab"});
  EXPECT_EQ(press(plain, Qt::Key_Equal, kCtrl), Ran{"korvane::ZoomIn"});
  // The same Ctrl+= as the line above; the focused terminal's context decides in favour of its own
  // zoom.
  EXPECT_EQ(press(terminal, Qt::Key_Equal, kCtrl), Ran{"korvane::ZoomTerminalIn"});
  EXPECT_EQ(press(find_bar, Qt::Key_F3), Ran{"korvane::FindNextInTerminal"});
  EXPECT_EQ(press(terminal, Qt::Key_Tab), Ran{"terminal: korvane_terminal::SendTab"});
  EXPECT_EQ(press(remote_table, Qt::Key_Tab), Ran{"korvane::ExplorerShortcut 11 local"});
  EXPECT_EQ(press(remote_table, Qt::Key_V, kCtrl), Ran{"korvane::ExplorerShortcut 10 remote"});
  EXPECT_EQ(press(host_tree, Qt::Key_Left), Ran{"korvane::CollapseSelectedGroup"});
  EXPECT_EQ(press(plain, Qt::Key_Z, kCtrl | kShift), Ran{"kit::Redo"});

  // Keys that no binding takes, or that the file table frees, reach the view.
  EXPECT_EQ(press(plain, Qt::Key_C, kCtrl | kShift), Ran{});
  EXPECT_EQ(press(remote_table, Qt::Key_Left), Ran{});
  // The row for f3 names only the terminal and its find bar, so elsewhere the key passes through.
  EXPECT_EQ(press(plain, Qt::Key_F3), Ran{});
  // Compares the whole list, which also shows that the bound keys pressed earlier, such as
  // Ctrl+Tab, did not leak to the view.
  EXPECT_EQ(plain->keys, (std::vector<QString>{"Ctrl+Shift+C", "F3"}));
  EXPECT_EQ(remote_table->keys, (std::vector<QString>{"Left"}));
}

TEST_F(Shortcuts, UserOverridesReplaceDefaultsAndFreeTerminalKeys) {
  // Covers the three kinds of change: another keystroke, a disabled row and a moved digit row.
  // Ctrl+5 then gives position 5, and Alt+5 does nothing.
  install_key_bindings({{"new-host", "ctrl-n"}, {"terminal-copy", std::nullopt}, {"switch-to-tab", "ctrl-1"}});
  EXPECT_EQ(press(plain, Qt::Key_N, kCtrl), Ran{"korvane::NewHost"});
  EXPECT_EQ(press(plain, Qt::Key_N, kCtrl | kShift), Ran{});
  EXPECT_EQ(press(plain, Qt::Key_5, kCtrl), Ran{"korvane::SwitchToTab 5"});
  EXPECT_EQ(press(plain, Qt::Key_5, kAlt), Ran{});
  // In a terminal Ctrl+N goes to the shell, and the disabled copy key too.
  EXPECT_EQ(press(terminal, Qt::Key_N, kCtrl), Ran{});
  EXPECT_EQ(press(terminal, Qt::Key_C, kCtrl | kShift), Ran{});
  // The two keys arrive for different reasons: Ctrl+N through the no-op in "Terminal",
  // Ctrl+Shift+C because its row is disabled.
  EXPECT_EQ(terminal->keys, (std::vector<QString>{"Ctrl+N", "Ctrl+Shift+C"}));
  // The kit's bindings come back with every rebuild.
  EXPECT_EQ(press(plain, Qt::Key_Z, kCtrl | kShift), Ran{"kit::Redo"});

  // Equal to the defaults but not to the overrides installed last, so this does rebuild.
  install_key_bindings({});
  EXPECT_EQ(press(plain, Qt::Key_N, kCtrl | kShift), Ran{"korvane::NewHost"});
  EXPECT_EQ(press(plain, Qt::Key_N, kCtrl), Ran{});
}

TEST_F(Shortcuts, TextFieldsKeepTheirEditingKeys) {
  install_key_bindings({});
  auto* local = new QWidget(&window);
  ui::set_key_context(local, "LocalFileList");
  auto* path = new QLineEdit("/srv/data", local);
  auto* table = new View(local, "DataTable");
  // The field sits inside the terminal view but has its own context, like a find bar shown over a
  // terminal.
  auto* find = new QLineEdit("abc", terminal);
  ui::set_key_context(find, "TerminalFind");
  find->show();  // a child added after its parent was shown
  window.layout()->addWidget(local);
  on_action(&window, ActionId::DismissTerminalFind, [this](const Action& a) { ran.push_back(describe(a)); });
  // Does what press does, but for any widget, since press accepts only a View.
  const auto type = [&](QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ran.clear();
    w->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), w);
    QTest::keyClick(w, key, mods);
    return ran;
  };
  // Position 9 is the end of "/srv/data", so Backspace removes the last letter and leaves
  // "/srv/dat".
  path->setCursorPosition(9);
  EXPECT_EQ(type(path, Qt::Key_Backspace), Ran{});
  EXPECT_EQ(path->text(), "/srv/dat");
  // The same key under the same file list: the table runs the command, whereas the field above
  // edited its text.
  EXPECT_EQ(type(table, Qt::Key_Backspace), Ran{"korvane::ExplorerShortcut 0 local"});
  EXPECT_EQ(type(path, Qt::Key_D, kCtrl), Ran{"korvane::ExplorerShortcut 15 local"});  // not an editing key
  EXPECT_EQ(type(find, Qt::Key_Escape), Ran{"korvane::DismissTerminalFind"});
  EXPECT_EQ(type(find, Qt::Key_F3), Ran{"korvane::FindNextInTerminal"});
  // The selection checked next proves that the field itself handled Ctrl+A.
  EXPECT_EQ(type(find, Qt::Key_A, kCtrl), Ran{});
  EXPECT_EQ(find->selectedText(), "abc");
}

TEST_F(Shortcuts, EqualOverridesLeaveTheKeymapAlone) {
  const ShortcutOverrides overrides = {{"new-group", "ctrl-alt-g"}};
  install_key_bindings(overrides);
  // Bound behind the installer's back, so it survives only while the keymap is not cleared.
  const auto marker = *ui::make_key_binding("ctrl-alt-m", action_value(ActionId::NewHost));
  ui::app_keymap().bind({marker});
  // Equal to the last overrides, so it returns before the clear and the marker still works. The
  // next install adds a disabled quit, differs, and wipes the marker.
  install_key_bindings(overrides);
  EXPECT_EQ(press(plain, Qt::Key_M, kCtrl | kAlt), Ran{"korvane::NewHost"});
  install_key_bindings({{"new-group", "ctrl-alt-g"}, {"quit", std::nullopt}});
  EXPECT_EQ(press(plain, Qt::Key_M, kCtrl | kAlt), Ran{});
  EXPECT_EQ(press(plain, Qt::Key_G, kCtrl | kAlt), Ran{"korvane::NewGroup"});
}

TEST_F(Shortcuts, SystemWideRowNeverBindsInTheWindow) {
  install_key_bindings({{"show-hide-app", "ctrl-alt-k"}});
  for (const auto& b : ui::app_keymap().bindings()) EXPECT_NE(ui::keystroke_text(b.keystroke), "ctrl-alt-k");
  // The kit's bindings, then Shift+Escape: a window-wide shortcut may take none of them.
  const auto reserved = reserved_key_bindings();
  ASSERT_FALSE(reserved.empty());
  EXPECT_EQ(ui::keystroke_text(reserved.back().keystroke), "shift-escape");
  // The order shows how the list is built: KitRedo was bound first of all, and the dock-zoom
  // binding is appended last.
  EXPECT_EQ(ui::keystroke_text(reserved.front().keystroke), "ctrl-shift-z");
  using Kind = ShortcutRefusal::Kind;
  const auto& new_host = *find_shortcut("new-host");
  for (const char* taken : {"ctrl-a", "ctrl-shift-z", "ctrl-v"}) {
    const auto refused = check_recorded_keystroke(new_host, *ui::parse_keystroke(taken), {}, reserved);
    ASSERT_FALSE(refused.has_value()) << taken;
    EXPECT_EQ(refused.error().kind, Kind::Reserved) << taken;
  }
  // A free key passes, so the refusals above are not a blanket answer.
  EXPECT_TRUE(check_recorded_keystroke(new_host, *ui::parse_keystroke("ctrl-n"), {}, reserved).has_value());
}

TEST_F(Shortcuts, QuitAsksTheWorkspaceGuardFirst) {
  int quits = 0;
  // Counts instead of quitting, which would end the test run.
  set_quit_routine([&] { ++quits; });
  set_main_window(&window);
  std::vector<QWidget*> guarded;
  bool take_over = true;

  EXPECT_TRUE(dispatch(ActionId::Quit));
  EXPECT_EQ(quits, 1);  // no guard: at once

  // Captures locals by reference, so it has to be cleared before the test returns.
  set_close_guard([&](QWidget* w) {
    guarded.push_back(w);
    return take_over;
  });
  dispatch(ActionId::Quit);
  EXPECT_EQ(quits, 1);  // deferred to after this update
  // A while in which the deferred quit, had the guard let it go, would run.
  QTest::qWait(20);
  EXPECT_EQ(quits, 1);  // the guard took it over
  take_over = false;
  // The guard now declines, so the quit goes ahead, but only once the event loop runs.
  dispatch(ActionId::Quit);
  EXPECT_TRUE(QTest::qWaitFor([&] { return quits >= 2; }, 5000));
  EXPECT_EQ(quits, 2);
  // Two calls, not three: the first Quit came before the guard was set. Both received the main
  // window.
  EXPECT_EQ(guarded, (std::vector<QWidget*>{&window, &window}));

  clear_close_guard();
  set_main_window(nullptr);
  // The counting routine refers to a local, so it must not outlive this test.
  set_quit_routine([] { QCoreApplication::quit(); });
}

TEST_F(Shortcuts, ShowAppBringsTheHiddenWindowBack) {
  EXPECT_FALSE(dispatch(ActionId::HideApp));  // registered, handled nowhere
  window.hide();
  set_main_window(&window);
  dispatch(ActionId::ShowApp);
  // The handler only posts a zero-length timer, so nothing shows until the wait below runs the
  // event loop.
  EXPECT_FALSE(window.isVisible());  // after the current update
  QTest::qWait(20);
  EXPECT_TRUE(window.isVisible());
  set_main_window(nullptr);
  // Hidden again, so that a window brought forward by mistake would be noticed.
  window.hide();
  dispatch(ActionId::ShowApp);  // no main window: nothing
  QTest::qWait(20);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace korvane::app::shortcuts
