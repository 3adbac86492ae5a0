// The tables of explorer, settings and editor tabs: keys per kind, never given twice.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/test_workspace.h"
#include "workspace/tab_tables.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "testsupport/temp_dir.h"
#include "workspace/dock/dock_area.h"
#include "workspace/dock/tab_group.h"

namespace korvane::workspace {
namespace {

using app::TabKind;
using app::TabRef;

// Checks the tables that map a tab's kind and key to its panel and back, first on their own and
// then inside a workspace. Keys for explorers and editors count up per kind and are not reused
// after a removal, while the settings tab takes its key from settings_tab_key and replaces the one
// before it. Terminals are refused here, and the last test shows how the other tabs affect which
// terminal the workspace follows.
TEST(PanelTabTables, EachKindCountsItsOwnKeysAndNeverGivesOneTwice) {
  PanelTabTables tables;
  QWidget explorer_a, explorer_b, editor, settings, other_settings, stranger;
  EXPECT_EQ(tables.add(TabKind::Sftp, &explorer_a), (TabRef{TabKind::Sftp, 1}));
  EXPECT_EQ(tables.add(TabKind::Editor, &editor), (TabRef{TabKind::Editor, 1})) << "a counter of its own";
  // Removing hands back the panel but does not turn the counter back, so the next explorer gets 2.
  EXPECT_EQ(tables.remove({TabKind::Sftp, 1}), &explorer_a);
  EXPECT_EQ(tables.add(TabKind::Sftp, &explorer_b), (TabRef{TabKind::Sftp, 2})) << "1 is not given again";
  EXPECT_FALSE(tables.add(TabKind::RemoteTerminal, &stranger)) << "terminals have their own tables";
  EXPECT_FALSE(tables.add(TabKind::LocalTerminal, &stranger));

  auto settings_tab = tables.add(TabKind::Settings, &settings);
  ASSERT_TRUE(settings_tab);
  EXPECT_EQ(settings_tab->id, settings_tab_key(&settings));
  // The second settings panel displaces the first, which the cases below then expect to have no
  // tab.
  tables.add(TabKind::Settings, &other_settings);
  EXPECT_EQ(tables.settings_tab(), &other_settings) << "at most one settings tab";

  struct Case {
    const QWidget* panel;
    std::optional<TabRef> tab;
  };
  // Each panel that has a tab is checked in both directions. Removed, displaced, never added and
  // null panels all give no tab.
  const Case cases[] = {
      {&explorer_b, TabRef{TabKind::Sftp, 2}}, {&editor, TabRef{TabKind::Editor, 1}},
      {&other_settings, TabRef{TabKind::Settings, 0}}, {&explorer_a, std::nullopt},
      {&settings, std::nullopt}, {&stranger, std::nullopt}, {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tables.tab_of(c.panel), c.tab);
    if (c.tab) EXPECT_EQ(tables.panel(*c.tab), c.panel);
  }
  EXPECT_EQ(tables.panel({TabKind::Sftp, 1}), nullptr);
  EXPECT_EQ(tables.remove({TabKind::Editor, 9}), nullptr);
}

TEST(PanelTabTables, APanelDeletedElsewhereIsNoTabAnyMore) {
  PanelTabTables tables;
  auto* explorer = new QWidget;
  const auto tab = tables.add(TabKind::Sftp, explorer);
  ASSERT_TRUE(tab);
  // Deleted without calling remove, so the table itself has to stop answering with the dead
  // pointer.
  delete explorer;
  EXPECT_EQ(tables.panel(*tab), nullptr);
  // A widget that was never added must not match the entry of the deleted one.
  QWidget reused;
  EXPECT_FALSE(tables.tab_of(&reused));
}

TEST(PanelTabTables, OtherTabsAreListedInFrontAndLeaveTheFollowedTerminalAsItWas) {
  testsupport::TempDir data("korvane-tab-tables");
  auto built = build_test_workspace(data.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  const TabRef terminal{TabKind::LocalTerminal, 1};
  ASSERT_EQ(w->followed_terminal_tab(), terminal);
  // Gives a factory and not a finished label, so the label is created under the parent passed to
  // it.
  auto title = [](const char* text) { return [text](QWidget* parent) -> QWidget* { return new QLabel(text, parent); }; };

  // An explorer in a second group beside the terminal.
  TabGroup* first = w->dock()->groups().front();
  auto* explorer = new QWidget;
  auto explorer_tab = w->add_tab_panel(TabKind::Sftp, explorer, title("files"), nullptr);
  ASSERT_EQ(explorer_tab, (TabRef{TabKind::Sftp, 1}));
  // Splits the explorer off to the right, so both groups show a tab at once and the terminal comes
  // first in the list.
  w->dock()->move_panel(explorer, first, DropZone::Right);
  QApplication::processEvents();
  EXPECT_EQ(w->visible_tab_keys(), (std::vector<TabRef>{terminal, *explorer_tab}));
  EXPECT_EQ(w->active_tab(), *explorer_tab);
  EXPECT_EQ(w->followed_terminal_tab(), terminal) << "an explorer in front is no terminal to follow";

  // The settings tab covers the terminal in the first group: no terminal is in front now.
  auto* settings = new QWidget;
  // Placed in the terminal's group on purpose: it hides the terminal while the explorer stays
  // visible in the other group.
  auto settings_tab = w->add_tab_panel(TabKind::Settings, settings, title("settings"), nullptr, first);
  ASSERT_TRUE(settings_tab);
  EXPECT_EQ(w->visible_tab_keys(), (std::vector<TabRef>{{TabKind::Settings, settings_tab_key(settings)}, *explorer_tab}));
  EXPECT_FALSE(w->followed_terminal_tab());

  w->close_tab_panel(*settings_tab);
  EXPECT_FALSE(w->panel_tabs().settings_tab());
  // Closing the settings tab uncovers the terminal, which is followed again without being
  // activated by the test.
  EXPECT_EQ(w->followed_terminal_tab(), terminal);
  w->close_tab_panel(*explorer_tab);
  w->close_tab_panel(*explorer_tab);  // closed already: nothing
  EXPECT_EQ(w->visible_tab_keys(), (std::vector<TabRef>{terminal}));
}

}  // namespace
}  // namespace korvane::workspace
