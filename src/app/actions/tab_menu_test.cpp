#include "app/actions/tab_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <vector>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "shared/menu.h"
#include "ui/keymap/action_dispatch.h"

namespace korvane::app {
namespace {

TEST(TabMenu, EntriesFollowThePlaceAndDispatchTheirActions) {
  i18n::set_locale("en");
  QWidget window;
  std::vector<Action> seen;
  for (auto* name : {"korvane::CloseTabs", "korvane::CloseTerminal", "korvane::CloseSettings"}) {
    ui::on_action(&window, name, [&](const ui::ActionValue& v) { seen.push_back(*as_action(v)); });
  }
  struct Case {
    std::optional<shared::TabPlace> place;
    bool others, left, right;
  };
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
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->text(), "Close");
    EXPECT_EQ(entries[1]->text(), "Close others");
    EXPECT_EQ(entries[2]->text(), "Close to the left");
    EXPECT_EQ(entries[3]->text(), "Close to the right");
    EXPECT_EQ(entries[4]->text(), "Close all");
    EXPECT_TRUE(entries[0]->isEnabled());
    EXPECT_EQ(entries[1]->isEnabled(), c.others);
    EXPECT_EQ(entries[2]->isEnabled(), c.left);
    EXPECT_EQ(entries[3]->isEnabled(), c.right);
    EXPECT_TRUE(entries[4]->isEnabled());
  }
  shared::Menu menu("tab-menu");
  build_tab_menu(menu, tab, shared::TabPlace{1, 3}, &window);
  for (QAction* a : menu.actions()) a->trigger();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], make_action(ActionId::CloseTerminal, RecordId{9}));
  EXPECT_EQ(seen[1], make_action(ActionId::CloseTabs, CloseTabsPayload{tab, CloseScope::Others}));
  EXPECT_EQ(seen[2], make_action(ActionId::CloseTabs, CloseTabsPayload{tab, CloseScope::Left}));
  EXPECT_EQ(seen[3], make_action(ActionId::CloseTabs, CloseTabsPayload{tab, CloseScope::Right}));
  EXPECT_EQ(seen[4], make_action(ActionId::CloseTabs, CloseTabsPayload{tab, CloseScope::All}));
  shared::Menu settings("tab-menu");
  build_tab_menu(settings, TabRef{TabKind::Settings, 0}, std::nullopt, &window);
  settings.actions()[0]->trigger();
  EXPECT_EQ(seen.back(), make_action(ActionId::CloseSettings));
}

}  // namespace
}  // namespace korvane::app
