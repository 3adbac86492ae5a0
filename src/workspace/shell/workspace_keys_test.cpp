// The window from the keyboard: which keys reach the program in a real shell, the tab
// commands, the focus after a click on the chrome, and the tab in front after a restart.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <fstream>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "host/host_panel.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/menu.h"
#include "shared/input.h"
#include "settings/sidebar_tool.h"
#include "settings/store.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool running(terminal::TerminalView& view) {
  return view.engine().lifecycle().state == terminal::LifecycleState::Running;
}

void dispatch(Workspace* w, app::Action action) {
  ui::dispatch_action(w, ui::ActionValue(std::move(action)));
}

// The key reaches whatever has the keyboard now, through the application's key filter.
void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, key, mods);
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class WorkspaceKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
    app::shortcuts::init_shortcuts();
  }
  std::unique_ptr<TestWorkspace> build() {
    return build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  }
  // Opens `count` local shells and waits for their prompts.
  void open_shells(Workspace* w, int count) {
    for (int i = 0; i < count; ++i) w->open_local_terminal_tab(w->start_local_shell());
    for (auto& [key, panel] : w->terminals().locals()) {
      auto& view = panel->view();
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return running(view) && screen_text(view).find('$') != std::string::npos; }, 10000));
    }
  }
  hosts::Id add_unreachable_host(Workspace* w, const std::string& name) {
    hosts::Id id = 0;
    w->hosts()->update([&](hosts::HostData& d) {
      // Nothing listens on port 1: the tab opens and its connection fails.
      auto draft = hosts::new_host_draft("127.0.0.1", 1, "nobody", true, std::nullopt);
      draft.name = name;
      id = *hosts::add_host(d, std::move(draft));
    });
    return id;
  }
  testsupport::TempDir data_{"korvane-keys"};
};

// A key whose action the tab in front cannot use goes on to the program: the shell runs
// `cat -v` into a file, on the main and on the alternate screen, and each key is followed
// by Return so that its bytes make one line.
TEST_F(WorkspaceKeys, KeysThatTheTabInFrontCannotUseReachTheProgram) {
  auto built = build();
  Workspace* w = built->workspace;
  open_shells(w, 1);
  auto& view = w->local_terminal_panel(1)->view();
  view.setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }, 2000));

  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* arrives;
  };
  const Row main_screen[] = {
      {"F3, find bar closed", Qt::Key_F3, Qt::NoModifier, "^[OR"},
      {"Shift+F3, find bar closed", Qt::Key_F3, Qt::ShiftModifier, "^[[1;2R"},
      {"Shift+PgUp scrolls the view", Qt::Key_PageUp, Qt::ShiftModifier, ""},
      {"Shift+PgDn scrolls the view", Qt::Key_PageDown, Qt::ShiftModifier, ""},
      {"Ctrl+Tab switches tabs", Qt::Key_Tab, Qt::ControlModifier, ""},
      {"a plain key", Qt::Key_A, Qt::NoModifier, "a"},
  };
  const Row alternate_screen[] = {
      {"Shift+PgUp, full-screen program", Qt::Key_PageUp, Qt::ShiftModifier, "^[[5;2~"},
      {"Shift+PgDn, full-screen program", Qt::Key_PageDown, Qt::ShiftModifier, "^[[6;2~"},
      {"F3, full-screen program", Qt::Key_F3, Qt::NoModifier, "^[OR"},
      {"Shift+F3, full-screen program", Qt::Key_F3, Qt::ShiftModifier, "^[[1;2R"},
  };
  auto run_table = [&](std::string_view screen, const fs::path& out, std::span<const Row> rows) {
    const std::string start = std::string(screen) + "stty -echo; cat -v > '" + out.string() + "'\r";
    view.engine().write_input(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(out); }, 10000)) << screen_text(view);
    // The shell has run stty and handed the terminal to cat once the file is there; the keys
    // the view sends depend on the screen, which the view knows once it has read the output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.engine().shows_main_screen() == screen.empty(); }, 5000));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      press(rows[i].key, rows[i].mods);
      press(Qt::Key_Return);
      ASSERT_TRUE(QTest::qWaitFor([&] { return lines_of(out).size() == i + 1; }, 5000)) << rows[i].name;
      EXPECT_EQ(lines_of(out)[i], rows[i].arrives) << rows[i].name;
    }
    press(Qt::Key_D, Qt::ControlModifier);
  };
  run_table("", data_.path() / "main.txt", main_screen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.engine().shows_main_screen(); }, 2000));
  view.engine().write_input(std::string("stty echo\r"));
  run_table("printf '\\033[?1049h'; ", data_.path() / "alternate.txt", alternate_screen);
  EXPECT_FALSE(view.engine().shows_main_screen());
}

// Ctrl+Tab, Ctrl+Shift+Tab and Alt+N step through the tabs of the group in front;
// closing to the left, to the right and the others follows the tab menu's place.
TEST_F(WorkspaceKeys, TabsAreSwitchedAndClosedFromTheKeyboardAndTheTabMenu) {
  auto built = build();
  Workspace* w = built->workspace;
  open_shells(w, 6);
  const auto local = [](std::uint64_t key) { return app::TabRef{app::TabKind::LocalTerminal, key}; };
  w->dock_tabs().activate(local(1));
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::uint64_t front;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::ControlModifier, 2},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 6},  // round the start
      {Qt::Key_Tab, Qt::ControlModifier, 1},                          // round the end
      {Qt::Key_4, Qt::AltModifier, 4},
      {Qt::Key_9, Qt::AltModifier, 6},  // 9: the last
      {Qt::Key_1, Qt::AltModifier, 1},
  };
  for (const Step& step : steps) {
    press(step.key, step.mods);
    EXPECT_EQ(w->active_tab(), local(step.front)) << step.key << " " << step.mods;
    EXPECT_TRUE(w->local_terminal_panel(step.front)->view().hasFocus()) << step.key;
  }

  // The third tab's menu offers all three closes; the first tab's none to its left.
  struct MenuRow {
    std::uint64_t tab;
    bool others, left, right;
  };
  for (const MenuRow& row :
       {MenuRow{3, true, true, true}, MenuRow{1, true, false, true}, MenuRow{6, true, true, false}}) {
    shared::Menu menu("tab-menu");
    w->local_terminal_panel(row.tab)->fill_menu(menu);
    auto enabled = [&](const char* id) { return ui::find_element<QAction>(&menu, id)->isEnabled(); };
    EXPECT_EQ(enabled("tab-menu-close-others"), row.others) << row.tab;
    EXPECT_EQ(enabled("tab-menu-close-left"), row.left) << row.tab;
    EXPECT_EQ(enabled("tab-menu-close-right"), row.right) << row.tab;
  }
  auto keys = [&] {
    std::vector<std::uint64_t> out;
    for (QWidget* panel : w->dock()->panels())
      for (auto& [key, local_panel] : w->terminals().locals())
        if (local_panel == panel) out.push_back(key);
    return out;
  };
  const auto close = [&](std::uint64_t key, app::CloseScope scope) {
    dispatch(w, app::make_action(app::ActionId::CloseTabs, app::CloseTabsPayload{local(key), scope}));
  };
  {
    // From the tab's own menu, as the user chooses it.
    shared::Menu menu("tab-menu");
    w->local_terminal_panel(3)->fill_menu(menu);
    ui::find_element<QAction>(&menu, "tab-menu-close-left")->trigger();
  }
  EXPECT_EQ(keys(), (std::vector<std::uint64_t>{3, 4, 5, 6}));
  close(5, app::CloseScope::Right);
  EXPECT_EQ(keys(), (std::vector<std::uint64_t>{3, 4, 5}));
  close(4, app::CloseScope::Others);
  EXPECT_EQ(keys(), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(w->active_tab(), local(4));
  close(4, app::CloseScope::All);
  EXPECT_TRUE(keys().empty());
}

// Close active tab closes the tab in front whatever its kind; Duplicate has nothing to
// copy from a local shell; Rename gives a remote tab its own name and back.
TEST_F(WorkspaceKeys, CloseActiveTabClosesEveryKindAndRenameNamesTheTab) {
  auto built = build();
  Workspace* w = built->workspace;
  open_shells(w, 1);
  const std::size_t tabs = w->dock()->panels().size();
  dispatch(w, app::make_action(app::ActionId::DuplicateFrontTerminal));
  EXPECT_EQ(w->dock()->panels().size(), tabs);

  auto* page = new QWidget;
  page->setFocusPolicy(Qt::StrongFocus);
  auto settings = w->dock_tabs().add_panel(
      app::TabKind::Settings, page, [](QWidget* parent) { return new QLabel("S", parent); }, nullptr);
  ASSERT_TRUE(settings);
  ASSERT_EQ(w->active_tab(), settings);
  press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->dock_tabs().panels().panel(*settings), nullptr);
  EXPECT_EQ(w->dock()->panels().size(), tabs);
  EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::LocalTerminal, 1})) << "the tab now in front took over";

  const hosts::Id host = add_unreachable_host(w, "far");
  w->open_terminal_tab(host);
  auto* remote = w->terminal_panel(1);
  ASSERT_NE(remote, nullptr);
  struct Rename {
    const char* typed;
    QString name;
  };
  for (const Rename& row : {Rename{"  build box  ", "build box"}, Rename{"", "far"}}) {
    dispatch(w, app::make_action(app::ActionId::RenameTerminal, app::RecordId{1}));
    auto* input = ui::find_element<shared::TextInput>(&built->window, "rename-tab-input");
    ASSERT_NE(input, nullptr);
    input->setText(row.typed);
    auto* save = ui::find_element<QAbstractButton>(&built->window, "commit");
    ASSERT_NE(save, nullptr);
    save->click();
    EXPECT_EQ(remote->tab_name(), row.name) << row.typed;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
  press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w->terminal_panel(1), nullptr);
}

// A click on the theme switch leaves the keys with the terminal: what is typed next runs
// there, and the switch is not flipped again by a Space.
TEST_F(WorkspaceKeys, AClickOnTheChromeGivesTheKeysBackToTheTabInFront) {
  auto built = build();
  Workspace* w = built->workspace;
  open_shells(w, 1);
  auto& view = w->local_terminal_panel(1)->view();
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  auto appearance = [&] { return settings::settings_snapshot(*w->settings())->appearance; };
  const auto before = appearance();
  std::optional<settings::Appearance> after_click;
  for (const char* id : {"theme-toggle", "new-local-terminal"}) {
    auto* button = ui::find_element<QAbstractButton>(w, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto* focus = QApplication::focusWidget();
          return focus && dynamic_cast<terminal::TerminalView*>(focus);
        },
        3000))
        << id << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    if (!after_click) after_click = appearance();
  }
  // The new tab is in front and takes what is typed.
  auto& typed_into = w->local_terminal_panel(2)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return running(typed_into); }, 10000));
  EXPECT_TRUE(typed_into.hasFocus());
  QTest::keyClicks(QApplication::focusWidget(), "echo typed-$((6*7))");
  press(Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen_text(typed_into).find("typed-42") != std::string::npos; }, 5000))
      << screen_text(typed_into);
  press(Qt::Key_Space);
  QTest::qWait(100);  // a while in which a switch or a typed space, were they made, would show
  EXPECT_NE(*after_click, before) << "switched by the click";
  EXPECT_EQ(appearance(), *after_click) << "and not again by the Space";
  EXPECT_EQ(screen_text(view).find("typed-42"), std::string::npos);
}

// A click on a button of the Files tool leaves the keys in the tool, on its list: Down or
// Delete pressed next acts on the files, not in the shell beside them.
TEST_F(WorkspaceKeys, AClickOnAFilesToolButtonLeavesTheKeysInItsList) {
  auto built = build();
  Workspace* w = built->workspace;
  open_shells(w, 1);
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  dispatch(w, app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Files}));
  QWidget* files = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        files = w->chrome().tool_sidebar()->files_panel();
        return files && files->isVisible();
      },
      5000));
  for (const char* id : {"refresh", "home"}) {
    auto* button = ui::find_element<QAbstractButton>(files, id);
    ASSERT_TRUE(button && button->isVisible()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QWidget* focus = QApplication::focusWidget();
          return focus && focus != button;
        },
        3000))
        << id;
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(files->isAncestorOf(focus) && qobject_cast<QAbstractItemView*>(focus))
        << id << ": " << focus->metaObject()->className() << " " << focus->objectName().toStdString();
  }
}

// The status bar describes the tab in front while the keys are elsewhere (the hosts
// panel's search).
TEST_F(WorkspaceKeys, TheStatusBarStaysWhileTheFocusLeavesTheTerminal) {
  auto built = build();
  Workspace* w = built->workspace;
  open_shells(w, 1);
  auto label = [&] {
    auto* l = w->findChild<QLabel*>("status-connection-label");
    return l ? l->text() : QString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return label() == "Local terminal running"; }, 5000)) << label().toStdString();
  w->host_panel()->setFocus();
  QWidget* elsewhere = QApplication::focusWidget();
  ASSERT_TRUE(elsewhere && !w->dock()->isAncestorOf(elsewhere));
  QTest::qWait(100);  // a while in which the bar, were it to follow the focus, would change
  EXPECT_EQ(label(), "Local terminal running");
  EXPECT_NE(w->findChild<QLabel*>("status-terminal-size"), nullptr);
}

// The tab in front at the end of a run is in front at the next start, a remote one too.
TEST_F(WorkspaceKeys, TheTabInFrontIsInFrontAfterARestart) {
  hosts::Id saved = 0;
  struct Row {
    app::TabRef last_front;
    const char* name;
  };
  for (const Row& row : {Row{{app::TabKind::RemoteTerminal, 2}, "the second remote tab"},
                         Row{{app::TabKind::LocalTerminal, 1}, "the saved terminal"},
                         Row{{app::TabKind::RemoteTerminal, 1}, "the first remote tab"}}) {
    fs::remove_all(data_.path());
    {
      auto built = build();
      Workspace* w = built->workspace;
      const hosts::Id one = add_unreachable_host(w, "one");
      const hosts::Id two = add_unreachable_host(w, "two");
      w->hosts()->update([&](hosts::HostData& d) { saved = hosts::add_saved_terminal(d, {.name = "kept"}); });
      w->open_terminal_tab(one);
      w->open_terminal_tab(two);
      dispatch(w, app::make_action(app::ActionId::OpenSavedTerminal, app::RecordId{static_cast<std::uint64_t>(saved)}));
      ASSERT_EQ(w->dock()->panels().size(), 3u);
      w->dock_tabs().activate(row.last_front);
    }
    auto built = build();
    Workspace* w = built->workspace;
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock()->panels().size() == 3u; }, 5000)) << row.name;
    EXPECT_EQ(w->active_tab(), row.last_front) << row.name;
    QWidget* front = row.last_front.kind == app::TabKind::RemoteTerminal
                         ? static_cast<QWidget*>(w->terminal_panel(row.last_front.id))
                         : w->local_terminal_panel(row.last_front.id);
    EXPECT_EQ(w->dock()->groups().front()->currentWidget(), front) << row.name;
  }
}

}  // namespace
}  // namespace korvane::workspace
