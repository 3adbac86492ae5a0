// Projects in the window, on real bash shells: where a new saved terminal starts, the
// deletions and their questions, what the window tells the panel, and the terminals open
// at quit coming back in their folders.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/testing/test_transport.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <fstream>

#include "hosts/data/lookups.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "project/project_panel.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/menu.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/tool_panels.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/workspace.h"
#include "project/testing/project_panel_watch.h"
#include "workspace/chrome/testing/tool_sidebar_watch.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;
using hosts::Id;

// Settings given to the test windows here, so that their local terminals run bash whatever shell
// the user of the machine has.
constexpr const char* kBash = R"({"local_terminal": {"shell": "/bin/bash"}})";

::testing::AssertionResult shows(terminal::TerminalView& view, std::string_view text) {
  // Output arrives from a real shell while events run, so the text is polled for up to 10 s. The
  // match is a plain substring of everything on the terminal, the echoed command line included.
  if (QTest::qWaitFor([&] { return terminal::testing::all_text(view.engine()).find(text) != std::string::npos; },
                      10000))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the terminal shows: " << terminal::testing::all_text(view.engine());
}

// Gives up with false after 10 s. Tests wait for this before they send input, as a shell needs a
// while to start.
bool running(terminal::TerminalView& view) {
  return QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000);
}

// Sends the action from the workspace widget, as a menu or key would, without any panel. Callers
// look at the result right after it returns, so they count on the action being handled within the
// call.
void dispatch(Workspace* w, app::ActionId id, app::Payload payload = std::monostate{}) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, std::move(payload))));
}

// The result points into the store's own list, so a later update of the store can invalidate it:
// look the record up again instead of keeping it. Null means that no record has this id, or that
// there is no store.
const hosts::SavedTerminal* saved(Workspace* w, Id id) {
  const auto& store = w->hosts();
  if (!store) return nullptr;
  for (const auto& t : store->data().saved_terminals)
    if (t.id == id) return &t;
  return nullptr;
}

// Goes through the open local tabs and asks each for its saved terminal. A tab that belongs to
// none yields an empty optional, which equals no id, so plain shells are passed over.
std::optional<std::uint64_t> tab_of(Workspace* w, Id id) {
  for (std::uint64_t key : w->terminals().local_keys())
    if (w->saved_terminals().saved_of_tab(key) == id) return key;
  return std::nullopt;
}

// The confirmation on screen, if any.
shared::Dialog* question() {
  // Qt lists hidden top-level widgets too, so a dialog counts only while visible. The first match
  // wins, so a test has to dismiss one question before it asks for the next.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == "confirm-dialog")
      return d;
  return nullptr;
}

// No label gives nullopt, which is not the same as a label with empty text: a question without a
// detail line is expected as nullopt.
std::optional<std::string> detail_of(shared::Dialog* dialog) {
  auto* label = dialog->findChild<QLabel*>("dialog-description");
  if (!label) return std::nullopt;
  return label->text().toStdString();
}

// The folders belong to the fixture and the window to the test body, so a test can destroy its
// window and build another on the same data. HOME is set from home_, which must therefore be
// declared before it, and is in place before SetUp runs.
class Projects : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    ::setenv("PS1", "$ ", 1);
  }
  // One test switches to Japanese, and a failed ASSERT in it returns before it switches back; this
  // keeps the locale from leaking into the next test.
  void TearDown() override { i18n::set_locale("en"); }
  Id group(Workspace* w, const char* name) {
    return w->hosts()->update([&](hosts::HostData& d) { return hosts::add_terminal_group(d, name); });
  }
  // Writes the record straight to the store: no tab opens and no shell starts. Without a folder
  // the directory stays unset, which the tests on inherited folders need.
  Id terminal(Workspace* w, std::optional<Id> in, std::optional<fs::path> folder, std::int64_t order) {
    hosts::SavedTerminal t;
    t.group_id = in;
    t.name = "t";
    t.sort_order = order;
    if (folder) t.directory = folder->string();
    return w->hosts()->update([&](hosts::HostData& d) { return hosts::add_saved_terminal(d, t); });
  }
  // Dereferences tab_of at once, so the id must exist and the tab must be there when the dispatch
  // returns. The check is an EXPECT because ASSERT needs a function returning void. The view is
  // good only until its tab closes.
  terminal::TerminalView& open(Workspace* w, Id id) {
    dispatch(w, app::ActionId::OpenSavedTerminal, app::RecordId{std::uint64_t(id)});
    auto& view = w->local_terminal_panel(*tab_of(w, id))->view();
    EXPECT_TRUE(running(view));
    return view;
  }

  testsupport::TempDir data_{"korvane-projects"};
  testsupport::TempDir home_{"korvane-projects-home"};
  // bash reads no start-up file of the user running the tests.
  testsupport::ScopedEnv home_env_{"HOME", home_.path().string()};
};

TEST_F(Projects, ANewTerminalInAGroupStartsInTheFolderOfItsLastTerminalWithOne) {
  fs::create_directories(home_.path() / "a");
  fs::create_directories(home_.path() / "b");
  auto built = build_test_workspace(data_.path(), kBash);
  Workspace* w = built->workspace;
  const Id work = group(w, "work");
  terminal(w, work, home_.path() / "a", 0);
  terminal(w, work, home_.path() / "b", 1);
  // The last terminal, order 2, has no folder, so the search has to step back to order 1 and find
  // "b". Taking the last one's folder blindly, or the first one's "a", would fail below.
  const Id last = terminal(w, work, std::nullopt, 2);

  // Asked for from the group's menu in the panel, whose action goes up to the window.
  auto* panel = project_panel(*w->chrome().tool_sidebar());
  ASSERT_NE(panel, nullptr);
  shared::Menu menu("m");
  panel->fill_context_menu(menu, project::ProjectNode{project::ProjectKind::Group, work});
  menu.findChild<QAction*>("project-menu-new-terminal")->trigger();

  // The three records above opened no tab, so the single one here is the new terminal's.
  ASSERT_EQ(w->terminals().local_keys().size(), 1u);
  const auto made = w->saved_terminals().saved_of_tab(w->terminals().local_keys()[0]);
  ASSERT_TRUE(made);
  const hosts::SavedTerminal* const tab_saved = saved(w, *made);
  const hosts::SavedTerminal* const last_saved = saved(w, last);
  ASSERT_NE(tab_saved, nullptr);
  ASSERT_NE(last_saved, nullptr);
  EXPECT_EQ(tab_saved->group_id, std::optional<Id>(work));
  EXPECT_EQ(tab_saved->name, "Terminal");
  EXPECT_GT(tab_saved->sort_order, last_saved->sort_order) << "it goes last in its group";
  auto& view = w->local_terminal_panel(w->terminals().local_keys()[0])->view();
  ASSERT_TRUE(running(view));
  // The carriage return is what the Enter key sends. The typed word holds no path, so a match can
  // only come from the shell's answer, and the "|" after it shows that the path ends there.
  view.send_terminal_input(terminal::InputBytes{"pwd\r"});
  // The test's text of a terminal joins its lines with "|".
  EXPECT_TRUE(shows(view, (home_.path() / "b").string() + "|"));

  // At the top level no folder is inherited, and it goes after the other ungrouped ones.
  const Id loose = terminal(w, std::nullopt, home_.path() / "a", 5);
  dispatch(w, app::ActionId::NewSavedTerminal, app::OptionalRecordId{});
  // This is a copy of the list, in order, and has to be fetched again after the next dispatch. It
  // leaves out the four terminals in "work".
  auto top = hosts::saved_terminals_in_group(w->hosts()->data(), std::nullopt);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].id, loose);
  // The neighbour at the top level does have a folder, "a", and still none is passed on.
  EXPECT_FALSE(top[1].directory);
  EXPECT_EQ(project::testing::front(*panel), std::optional<Id>(top[1].id)) << "the new one's tab is in front";
  // Another new one beside it is told apart by its number; a group counts its own only.
  dispatch(w, app::ActionId::NewSavedTerminal, app::OptionalRecordId{});
  top = hosts::saved_terminals_in_group(w->hosts()->data(), std::nullopt);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[1].name, "Terminal");
  // The terminal made in "work" is named "Terminal" as well, yet the first one here got the bare
  // name. Only the second at the same level is numbered, from 2.
  EXPECT_EQ(top[2].name, "Terminal 2");
}

TEST_F(Projects, TheTitleRowOffersItsButtonsOnlyWhileProjectsShows) {
  auto built = build_test_workspace(data_.path(), kBash);
  Workspace* w = built->workspace;
  // A plain shell tab leaves no saved terminal behind, which is why exactly one record is expected
  // after the click further down.
  w->open_local_terminal_tab(w->start_local_shell());
  ToolSidebar* sidebar = w->chrome().tool_sidebar();
  ASSERT_TRUE(sidebar->offers(settings::SidebarTool::Projects));
  // Looks the button up on every call, since it comes and goes with the tool shown and a kept
  // pointer could dangle.
  auto button = [&]() { return testing::title(*sidebar)->findChild<shared::IconButton*>("new-project-terminal"); };
  sidebar->show_tool(settings::SidebarTool::Snippets);
  EXPECT_EQ(button(), nullptr);
  sidebar->show_tool(settings::SidebarTool::Projects);
  ASSERT_NE(button(), nullptr);
  EXPECT_NE(testing::title(*sidebar)->findChild<shared::IconButton*>("new-terminal-group"), nullptr);
  // Its click reaches the window: a saved terminal is kept and opened.
  button()->click();
  ASSERT_EQ(w->hosts()->data().saved_terminals.size(), 1u);
  EXPECT_TRUE(tab_of(w, w->hosts()->data().saved_terminals[0].id));
  sidebar->show_tool(settings::SidebarTool::Files);
  // Runs queued events first, so that a removal left to the event loop has happened before the row
  // is searched.
  QApplication::processEvents();
  EXPECT_EQ(button(), nullptr);
}

TEST_F(Projects, RenamingAnOpenTerminalRetitlesItsTab) {
  auto built = build_test_workspace(data_.path(), kBash);
  Workspace* w = built->workspace;
  const Id id = terminal(w, std::nullopt, std::nullopt, 0);
  open(w, id);
  auto* tab = w->local_terminal_panel(*tab_of(w, id));
  dispatch(w, app::ActionId::RenameSavedTerminal, app::RecordId{std::uint64_t(id)});
  // question() finds only dialogs named "confirm-dialog", so the rename dialog is sought here by
  // its own name.
  shared::Dialog* dialog = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName() == "project-name-dialog")
      dialog = d;
  ASSERT_NE(dialog, nullptr);
  // The blanks at both ends must be trimmed: " build box " becomes the title "build box". The same
  // tab object is read before and after, so it is retitled in place.
  dialog->findChild<shared::TextInput*>("project-name")->setText(" build box ");
  dialog->confirm();
  EXPECT_EQ(tab->tab_title(), "build box");
}

TEST_F(Projects, DeletingAnOpenTerminalNamesItsTabAndOnConfirmLeavesNoTabRecordOrOutput) {
  auto built = build_test_workspace(data_.path(), kBash);
  Workspace* w = built->workspace;
  const Id id = terminal(w, std::nullopt, std::nullopt, 0);
  auto* view = &open(w, id);
  // The shell works out 6*7, so "secret-42" appears only in the output. The echoed command still
  // reads "secret-$((6*7))" and cannot satisfy the wait by itself.
  view->send_terminal_input(terminal::InputBytes{"echo secret-$((6*7))\r"});
  ASSERT_TRUE(shows(*view, "secret-42"));
  // Closed once, so that its output is kept, then open again.
  dispatch(w, app::ActionId::CloseSavedTerminal, app::RecordId{std::uint64_t(id)});
  // Makes sure there is kept output to begin with; otherwise the check after the deletion would
  // pass without proving anything.
  ASSERT_TRUE(hosts::read_kept_output(data_.path(), id));
  // The earlier view went with its closed tab, so the pointer must be set anew.
  view = &open(w, id);
  // Read from the tab because a shell can change the title, so it need not be the record's name
  // "t".
  const QString title = w->local_terminal_panel(*tab_of(w, id))->tab_title();

  dispatch(w, app::ActionId::DeleteSavedTerminal, app::RecordId{std::uint64_t(id)});
  shared::Dialog* asked = question();
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->windowTitle(), "Delete “" + title + "”?");
  EXPECT_EQ(detail_of(asked), std::optional<std::string>("Deleting it closes its tab."));
  // Cancelling must leave all three in place: the tab, the record and the kept output.
  asked->cancel();
  EXPECT_TRUE(tab_of(w, id));
  EXPECT_TRUE(saved(w, id));
  EXPECT_TRUE(hosts::read_kept_output(data_.path(), id));

  dispatch(w, app::ActionId::DeleteSavedTerminal, app::RecordId{std::uint64_t(id)});
  ASSERT_NE(question(), nullptr);
  question()->confirm();
  EXPECT_FALSE(tab_of(w, id));
  EXPECT_FALSE(saved(w, id));
  EXPECT_FALSE(hosts::read_kept_output(data_.path(), id)) << "the output it showed goes with it";

  // One without a tab goes at once, unasked.
  const Id closed = terminal(w, std::nullopt, std::nullopt, 1);
  dispatch(w, app::ActionId::DeleteSavedTerminal, app::RecordId{std::uint64_t(closed)});
  EXPECT_EQ(question(), nullptr);
  EXPECT_FALSE(saved(w, closed));
}

TEST_F(Projects, AGroupsDeletionSaysWhatGoesWithItAndClosesTheTabs) {
  auto built = build_test_workspace(data_.path(), kBash);
  Workspace* w = built->workspace;
  const Id empty = group(w, "empty");
  const Id one = group(w, "one");
  terminal(w, one, std::nullopt, 0);
  const Id three = group(w, "three");
  const Id first = terminal(w, three, std::nullopt, 0);
  const Id second = terminal(w, three, std::nullopt, 1);
  terminal(w, three, std::nullopt, 2);
  open(w, first);
  open(w, second);
  // The detail depends on what the group holds. "empty" has nothing to mention, "one" holds a
  // terminal with no tab, and "three" has two of its three open, so only there are tabs mentioned.
  struct Case {
    Id group;
    const char* locale;
    std::optional<std::string> want;
  } cases[] = {
      {empty, "en", std::nullopt},
      {one, "en", "This also deletes the local terminal in it."},
      {one, "ja", "中にある 1 個のローカルターミナルも削除されます。"},  // Japanese has no ".one"
      {three, "en", "This also deletes the 3 local terminals in it and closes the tabs of those open."},
  };
  for (const auto& c : cases) {
    // Set before the dispatch, since the question takes its text from the locale in force when it
    // is built.
    i18n::set_locale(c.locale);
    dispatch(w, app::ActionId::DeleteTerminalGroup, app::RecordId{std::uint64_t(c.group)});
    shared::Dialog* asked = question();
    ASSERT_NE(asked, nullptr) << "even an empty group asks";
    EXPECT_EQ(detail_of(asked), c.want) << c.group << c.locale;
    asked->cancel();
    // Lets the cancelled dialog finish before the next case looks for its own.
    QApplication::processEvents();
  }
  i18n::set_locale("en");
  // Five cancelled or empty-handed rounds would show here: the two tabs are still open and all 1 +
  // 3 records remain.
  EXPECT_EQ(w->terminals().local_keys().size(), 2u);
  EXPECT_EQ(w->hosts()->data().saved_terminals.size(), 4u);

  dispatch(w, app::ActionId::DeleteTerminalGroup, app::RecordId{std::uint64_t(three)});
  ASSERT_NE(question(), nullptr);
  question()->confirm();
  EXPECT_TRUE(w->terminals().local_keys().empty());
  EXPECT_TRUE(hosts::saved_terminals_in_group(w->hosts()->data(), three).empty());
  // Three groups less the deleted one: "empty" and "one" stay.
  EXPECT_EQ(w->hosts()->data().terminal_groups.size(), 2u);
}

TEST_F(Projects, ThePanelFollowsTheTabsAndThoseOpenAtQuitComeBackInTheirFolders) {
  fs::create_directories(home_.path() / "src" / "x");
  fs::create_directories(home_.path() / "notes");
  Id grouped = 0, loose = 0;
  {
    // Leaving this block destroys the window, which serves as the quit. The window built after it
    // reads the same data folder.
    auto built = build_test_workspace(data_.path(), kBash);
    Workspace* w = built->workspace;
    const Id work = group(w, "work");
    grouped = terminal(w, work, std::nullopt, 0);
    loose = terminal(w, std::nullopt, std::nullopt, 0);
    auto& first = open(w, grouped);
    // The printf sends the escape sequence that sets a terminal's title, ended by the bell
    // character, so the tab gets a live title unlike its record's name "t". Each && runs the next
    // step only if the one before succeeded.
    first.send_terminal_input(terminal::InputBytes{"cd ~/src/x && printf '\\033]0;%s\\007' build-box && echo in-x\r"});
    ASSERT_TRUE(shows(first, "in-x"));
    auto& second = open(w, loose);
    second.send_terminal_input(terminal::InputBytes{"cd ~/notes && echo in-notes\r"});
    ASSERT_TRUE(shows(second, "in-notes"));
    // The record follows the shell's folder with a delay, so it is polled, and looked up afresh
    // each time because a store update may move it. Quitting sooner could save the old folder.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const hosts::SavedTerminal* const t = saved(w, loose);
          return t != nullptr && t->directory == (home_.path() / "notes").string();
        },
        10000));
    // The folder the shell went to, not the one it started in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const hosts::SavedTerminal* const t = saved(w, grouped);
          return t != nullptr && t->directory == (home_.path() / "src" / "x").string();
        },
        10000));

    auto* panel = project_panel(*w->chrome().tool_sidebar());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(project::testing::open_terminals(*panel), (std::set<Id>{grouped, loose}));
    // The terminal opened last is in front.
    EXPECT_EQ(project::testing::front(*panel), std::optional<Id>(loose));
    auto* model = static_cast<project::ProjectRowsModel*>(project::testing::list(*panel)->model());
    const QModelIndex row = model->index(model->row_of({project::ProjectKind::Terminal, grouped}), 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString(), "build-box") << "the live title of its tab";
    // The home folder is shortened to "~", which works here because HOME is the test's own folder.
    EXPECT_EQ(row.data(project::ProjectRowsModel::FolderRole).toString(), "~/src/x");
    // Brings the terminal opened first to the front, so that the check after the restart cannot
    // pass merely because the last one opened or restored ends up there.
    w->dock_tabs().activate({app::TabKind::LocalTerminal, *tab_of(w, grouped)});
    EXPECT_EQ(project::testing::front(*panel), std::optional<Id>(grouped));
  }
  auto built = build_test_workspace(data_.path(), kBash);
  Workspace* w = built->workspace;
  // Nothing has been opened in this window, so both tabs come from the restore.
  ASSERT_EQ(w->terminals().local_keys().size(), 2u);
  struct Case {
    Id id;
    fs::path folder;
  } cases[] = {{grouped, home_.path() / "src" / "x"}, {loose, home_.path() / "notes"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(tab_of(w, c.id));
    auto& view = w->local_terminal_panel(*tab_of(w, c.id))->view();
    ASSERT_TRUE(running(view));
    // Asks the shell itself, which proves that it started in the folder and not just that the
    // record names it.
    view.send_terminal_input(terminal::InputBytes{"pwd\r"});
    EXPECT_TRUE(shows(view, c.folder.string() + "|"));
  }
  auto* panel = project_panel(*w->chrome().tool_sidebar());
  EXPECT_EQ(project::testing::open_terminals(*panel), (std::set<Id>{grouped, loose}));
  EXPECT_EQ(project::testing::front(*panel), std::optional<Id>(grouped)) << "the one in front at quit";
}

}  // namespace
}  // namespace korvane::workspace
