/*
 * Builds one tab's closing entries for several places of the tab in its strip and checks their
 * labels and which of them can be chosen. Only the menu is examined: no entry is triggered, so
 * nothing is closed here.
 */
#include "app/actions/tab_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>
#include <optional>

#include "i18n/i18n.h"
#include "shared/menu.h"

namespace korvane::app {
namespace {

// Which entries the place of the tab turns on. What each entry closes in the window:
// workspace/shell/workspace_tab_menu_test.cpp.
TEST(TabMenu, EntriesFollowThePlace) {
  // The labels are compared as English text, so the locale is fixed before a menu is built.
  i18n::set_locale("en");
  QWidget window;
  struct Case {
    std::optional<shared::TabPlace> place;
    bool others, left, right;
  };
  // A place reads as index, then count: {0, 3} is the first of three tabs, so nothing lies to its
  // left while two tabs lie to its right.
  const Case cases[] = {{shared::TabPlace{0, 1}, false, false, false},
                        {shared::TabPlace{0, 3}, true, false, true},
                        {shared::TabPlace{1, 3}, true, true, true},
                        {shared::TabPlace{2, 3}, true, true, false},
                        {std::nullopt, false, false, false}};
  const TabRef tab{TabKind::RemoteTerminal, 9};
  for (const auto& c : cases) {
    shared::Menu menu("tab-menu");
    build_tab_menu(menu, tab, c.place, &window);
    const auto entries = menu.actions();
    // An assert, not an expect: the lines below index entries 0 to 4.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->text(), "Close");
    EXPECT_EQ(entries[1]->text(), "Close to the left");
    EXPECT_EQ(entries[2]->text(), "Close to the right");
    EXPECT_EQ(entries[3]->text(), "Close others");
    EXPECT_EQ(entries[4]->text(), "Close all");
    EXPECT_TRUE(entries[0]->isEnabled());
    EXPECT_EQ(entries[1]->isEnabled(), c.left);
    EXPECT_EQ(entries[2]->isEnabled(), c.right);
    EXPECT_EQ(entries[3]->isEnabled(), c.others);
    EXPECT_TRUE(entries[4]->isEnabled());
  }
}

}  // namespace
}  // namespace korvane::app
