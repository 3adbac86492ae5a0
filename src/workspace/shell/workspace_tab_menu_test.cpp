// The tab menus of the window's tabs, opened on their titles as a right click opens them:
// each entry closes what it names, whichever kind of tab it was opened on.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/shell/testing/loopback_explorer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_panel.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/menu.h"
#include "shared/tabs.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/handlers/settings_handlers.h"
#include "workspace/shell/editor_tabs.h"

namespace korvane::workspace {
namespace {

namespace fs = std::filesystem;

// The title's menu, as a right click on it opens it, with that entry triggered.
bool choose(QWidget* w, const std::string& title_id, const char* item) {
  auto* title = ui::find_element<shared::ClosableTabTitle>(w, title_id);
  if (!title) return false;
  const QPoint at = title->rect().center();
  QContextMenuEvent ask(QContextMenuEvent::Mouse, at, title->mapToGlobal(at));
  QApplication::sendEvent(title, &ask);
  auto* menu = title->findChild<shared::Menu*>(QStringLiteral("tab-menu"));
  if (!menu) return false;
  QAction* entry = ui::find_element<QAction>(menu, item);
  if (!entry || !entry->isEnabled()) return false;
  entry->trigger();
  menu->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

class WorkspaceTabMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800});
    w_ = built_->workspace;
  }
  std::uint64_t new_local_terminal() {
    ui::dispatch_action(w_, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
    return w_->active_tab()->id;
  }
  // The file, written anew, opened in an editor tab from the Files tool; its editor id, or 0.
  std::uint64_t open_editor(const fs::path& file) {
    ExplorerTab* tool = open_local_files_tool(*w_);
    EXPECT_NE(tool, nullptr);
    if (!tool) return 0;
    std::ofstream(file) << "n\n";
    app::ExplorerCommand edit;
    edit.kind = app::ExplorerCommandKind::Edit;
    edit.side = app::PaneSide::Local;
    edit.path = file.string();
    send_command(*tool, edit);
    if (!QTest::qWaitFor([&] { return w_->dock_tabs().panels().editors().size() == 1; }, 15000)) return 0;
    return w_->dock_tabs().panels().editors().begin()->first;
  }
  testsupport::TempDir data_{"korvane-tab-menu"};
  testsupport::TempDir home_{"korvane-tab-menu-home"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  std::unique_ptr<TestWorkspace> built_;
  Workspace* w_ = nullptr;
};

// Opened on the middle of three terminals: Close, Close others, to the left, to the right
// and Close all leave the tabs they should.
TEST_F(WorkspaceTabMenu, EachEntryClosesTheTabsItNames) {
  struct Case {
    const char* item;
    std::vector<bool> left;  // of the three
  };
  const Case cases[] = {
      {"tab-menu-close", {true, false, true}},       {"tab-menu-close-others", {false, true, false}},
      {"tab-menu-close-left", {false, true, true}},  {"tab-menu-close-right", {true, true, false}},
      {"tab-menu-close-all", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::vector<std::uint64_t> tabs;
    for (int i = 0; i < 3; ++i) tabs.push_back(new_local_terminal());
    ASSERT_TRUE(choose(w_, "local-terminal-tab-" + std::to_string(tabs[1]), c.item));
    std::vector<bool> left;
    for (auto id : tabs) left.push_back(QTest::qWaitFor([&] { return w_->local_terminal_panel(id) != nullptr; }, 0));
    EXPECT_EQ(left, c.left);
    for (std::size_t i = 0; i < tabs.size(); ++i)
      if (left[i])
        ui::dispatch_action(
            w_, ui::ActionValue(app::make_action(app::ActionId::CloseLocalTerminal, app::RecordId{tabs[i]})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w_->active_tab(); }, 5000));
  }
}

// An editor's and the settings' tab menus close their own tabs too.
TEST_F(WorkspaceTabMenu, TheEditorsAndTheSettingsMenusCloseThem) {
  const std::uint64_t editor = open_editor(fs::canonical(home_.path()) / "notes.txt");
  ASSERT_NE(editor, 0u);
  ASSERT_TRUE(choose(w_, "editor-tab-" + std::to_string(editor), "tab-menu-close"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w_->dock_tabs().panels().editors().empty(); }, 5000))
      << "the editor's Close reached the window";

  ASSERT_NE(open_settings_tab(*w_), nullptr);
  ASSERT_TRUE(choose(w_, "settings-tab", "tab-menu-close"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w_->dock_tabs().panels().settings_tab() == nullptr; }, 5000));
}

// Its title made anew while its menu is open (the shell names its terminal, a first edit marks
// the editor modified), a tab keeps its menu open, and the menu's Close still closes the tab.
TEST_F(WorkspaceTabMenu, TheMenuStaysOpenWhileItsTitleChanges) {
  struct Case {
    const char* kind;
    std::function<std::string()> open;  // the title's id
    std::function<void()> change;
    std::function<bool()> changed;
    std::function<void()> close;  // what the menu's Close asks, answered
    std::function<bool()> closed;
  };
  std::uint64_t local = 0, editor = 0;
  const fs::path file = fs::canonical(home_.path()) / "notes.txt";
  const auto local_panel = [&] { return w_->local_terminal_panel(local); };
  const Case cases[] = {
      {"local terminal",
       [&] {
         local = new_local_terminal();
         auto& view = local_panel()->view();
         EXPECT_TRUE(QTest::qWaitFor(
             [&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 20000));
         return "local-terminal-tab-" + std::to_string(local);
       },
       [&] { local_panel()->view().send_text_to_terminal("printf '\\033]0;%s\\007' named-by-shell", true, false); },
       [&] { return local_panel()->tab_title() == QStringLiteral("named-by-shell"); }, [] {},
       [&] { return local_panel() == nullptr; }},
      {"editor",
       [&] {
         editor = open_editor(file);
         EXPECT_NE(editor, 0u);
         return "editor-tab-" + std::to_string(editor);
       },
       [&] { editor_panel(*w_, editor)->text_view()->insertPlainText("typed "); },
       [&] { return editor_panel(*w_, editor)->modified(); },
       [] {
         shared::Dialog* ask = shared::testing::shown_dialog("editor-close-dialog", 5000);
         ASSERT_NE(ask, nullptr);
         ui::find_element<shared::Button>(ask, "editor-close-discard")->click();
       },
       [&] { return w_->dock_tabs().panels().editors().empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string id = c.open();
    auto* title = ui::find_element<shared::ClosableTabTitle>(w_, id);
    ASSERT_NE(title, nullptr);
    const QPoint at = title->rect().center();
    QContextMenuEvent ask(QContextMenuEvent::Mouse, at, title->mapToGlobal(at));
    QApplication::sendEvent(title, &ask);
    QPointer<shared::Menu> menu = title->findChild<shared::Menu*>(QStringLiteral("tab-menu"));
    ASSERT_FALSE(menu.isNull());
    c.change();
    ASSERT_TRUE(QTest::qWaitFor(c.changed, 20000));
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each kind is told apart: one whose menu went leaves its tab for the next kind.
    if (menu.isNull()) {
      ADD_FAILURE() << "the menu went with its title";
      continue;
    }
    EXPECT_TRUE(menu->isVisible());
    QAction* close = ui::find_element<QAction>(menu.data(), "tab-menu-close");
    ASSERT_NE(close, nullptr);
    close->trigger();
    menu->close();
    c.close();
    EXPECT_TRUE(QTest::qWaitFor(c.closed, 10000));
  }
}

}  // namespace
}  // namespace korvane::workspace
