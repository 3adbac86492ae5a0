// The tables of settings and editor tabs: keys per kind, never given twice.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "workspace/shell/testing/test_workspace.h"
#include "workspace/tabs/tab_tables.h"
#include "workspace/tabs/terminal_tabs.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "testsupport/temp_dir.h"
#include "workspace/dock/dock_area.h"
#include "workspace/dock/tab_group.h"

namespace korvane::workspace {
namespace {

using app::TabKind;
using app::TabRef;

// A duplicate's tab tells apart from the tabs open: the next free number, counted on from
// a copy's copy; a number that is part of the name stays.
TEST(DuplicateTabName, TakesTheLowestFreeNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    const char* duplicate;
  };
  const Case cases[] = {
      {"web", {"web"}, "web (2)"},
      {"web", {"web", "web (2)"}, "web (3)"},
      {"web (2)", {"web", "web (2)"}, "web (3)"},
      {"web (3)", {"web", "web (3)"}, "web (2)"},
      {"box (a)", {"box (a)"}, "box (a) (2)"},
      {"rack ()", {"rack ()"}, "rack () (2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(duplicate_tab_name(c.name, c.taken), c.duplicate) << c.name;
}

TEST(PanelTabTables, EachKindCountsItsOwnKeysAndNeverGivesOneTwice) {
  PanelTabTables tables;
  QWidget editor_a, editor_b, settings, other_settings, stranger;
  EXPECT_EQ(tables.add(TabKind::Editor, &editor_a), (TabRef{TabKind::Editor, 1}));
  EXPECT_EQ(tables.remove({TabKind::Editor, 1}), &editor_a);
  EXPECT_EQ(tables.add(TabKind::Editor, &editor_b), (TabRef{TabKind::Editor, 2})) << "1 is not given again";
  EXPECT_FALSE(tables.add(TabKind::Sftp, &stranger)) << "explorers have their own table";
  EXPECT_FALSE(tables.add(TabKind::RemoteTerminal, &stranger)) << "terminals have their own tables";
  EXPECT_FALSE(tables.add(TabKind::LocalTerminal, &stranger));

  auto settings_tab = tables.add(TabKind::Settings, &settings);
  ASSERT_TRUE(settings_tab);
  EXPECT_EQ(settings_tab->id, settings_tab_key(&settings));
  tables.add(TabKind::Settings, &other_settings);
  EXPECT_EQ(tables.settings_tab(), &other_settings) << "at most one settings tab";

  struct Case {
    const QWidget* panel;
    std::optional<TabRef> tab;
  };
  const Case cases[] = {
      {&editor_b, TabRef{TabKind::Editor, 2}},
      {&other_settings, TabRef{TabKind::Settings, 0}},
      {&editor_a, std::nullopt},
      {&settings, std::nullopt},
      {&stranger, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tables.tab_of(c.panel), c.tab);
    if (c.tab) {
      EXPECT_EQ(tables.panel(*c.tab), c.panel);
    }
  }
  EXPECT_EQ(tables.panel({TabKind::Editor, 1}), nullptr);
  EXPECT_EQ(tables.remove({TabKind::Editor, 9}), nullptr);
}

TEST(PanelTabTables, APanelDeletedElsewhereIsNoTabAnyMore) {
  PanelTabTables tables;
  auto* editor = new QWidget;
  const auto tab = tables.add(TabKind::Editor, editor);
  ASSERT_TRUE(tab);
  delete editor;
  EXPECT_EQ(tables.panel(*tab), nullptr);
  QWidget reused;
  EXPECT_FALSE(tables.tab_of(&reused));
}

TEST(PanelTabTables, OtherTabsAreListedInFrontAndLeaveTheFollowedTerminalAsItWas) {
  testsupport::TempDir data("korvane-tab-tables");
  auto built = build_test_workspace(data.path());
  Workspace* w = built->workspace;
  w->open_local_terminal_tab(w->start_local_shell());
  const TabRef terminal{TabKind::LocalTerminal, 1};
  ASSERT_EQ(w->dock_tabs().followed_terminal(), terminal);
  auto title = [](const char* text) {
    return [text](QWidget* parent) -> QWidget* { return new QLabel(text, parent); };
  };

  // An editor in a second group beside the terminal.
  TabGroup* first = w->dock()->groups().front();
  auto* editor = new QWidget;
  auto editor_tab = w->dock_tabs().add_panel(TabKind::Editor, editor, title("notes.txt"), nullptr);
  ASSERT_EQ(editor_tab, (TabRef{TabKind::Editor, 1}));
  w->dock()->move_panel(editor, first, DropZone::Right);
  QApplication::processEvents();
  EXPECT_EQ(w->dock_tabs().visible_tabs(), (std::vector<TabRef>{terminal, *editor_tab}));
  EXPECT_EQ(w->active_tab(), *editor_tab);
  EXPECT_EQ(w->dock_tabs().followed_terminal(), terminal) << "an editor in front is no terminal to follow";

  // The settings tab covers the terminal in the first group: no terminal is in front now.
  auto* settings = new QWidget;
  auto settings_tab = w->dock_tabs().add_panel(TabKind::Settings, settings, title("settings"), nullptr, first);
  ASSERT_TRUE(settings_tab);
  EXPECT_EQ(w->dock_tabs().visible_tabs(),
            (std::vector<TabRef>{{TabKind::Settings, settings_tab_key(settings)}, *editor_tab}));
  EXPECT_FALSE(w->dock_tabs().followed_terminal());

  w->dock_tabs().close_panel(*settings_tab);
  EXPECT_FALSE(w->dock_tabs().panels().settings_tab());
  EXPECT_EQ(w->dock_tabs().followed_terminal(), terminal);
  w->dock_tabs().close_panel(*editor_tab);
  w->dock_tabs().close_panel(*editor_tab);  // closed already: nothing
  EXPECT_EQ(w->dock_tabs().visible_tabs(), (std::vector<TabRef>{terminal}));
}

}  // namespace
}  // namespace korvane::workspace
