/*
 * Checks the action table as a whole and then the values made from it. The registry tests walk
 * action_infos() and compare each entry with find_action and build_action, so a new table entry is
 * covered without a new test. The payload tests wrap actions in ui::ActionValue and compare those,
 * which puts the equality of the wrapper, the action and its payload under test together.
 */
#include "app/actions/action.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "app/actions/action_binding.h"
#include "app/actions/testing/build_action.h"
#include "ui/keymap/action_value.h"

namespace korvane::app {

using settings::SidebarTool;

namespace {

TEST(ActionRegistry, HoldsEveryActionOnceInTwoNamespaces) {
  std::set<std::string_view> names;
  for (const auto& info : action_infos()) {
    // An entry missing from the table would stand here without a name.
    EXPECT_TRUE(info.name.starts_with("korvane::") || info.name.starts_with("korvane_terminal::")) << info.name;
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // An unknown name gives an empty optional, which transform leaves empty and which is unequal
    // to the name, so a failed lookup is reported without being dereferenced.
    EXPECT_EQ(find_action(info.name).transform(full_name), info.name);
    // A keymap file names plain actions only: one that carries a payload is refused.
    EXPECT_EQ(build_action(info.name, nullptr).has_value(), info.payload == PayloadKind::None) << info.name;
  }
  // The framework's own actions stand beside them under other names.
  EXPECT_FALSE(names.contains(ui::NoAction::kName));
  EXPECT_FALSE(names.contains(ui::ToggleDockZoom::kName));
  // Lookup is exact: wrong case, a missing namespace, a bare namespace and a known name under the
  // other namespace each find nothing.
  for (const char* other : {"korvane::newgroup", "NewGroup", "korvane::", "korvane_terminal::Quit"}) {
    EXPECT_FALSE(find_action(other).has_value()) << other;
  }
}

TEST(ActionRegistry, DescriptionsAreShortLinesAndFiveHaveNone) {
  std::set<std::string_view> without;
  for (const auto& info : action_infos()) {
    if (!info.description) {
      without.insert(info.name);
      continue;
    }
    std::string_view rest = *info.description;
    // An empty description is refused here, so an action without text must have no description at
    // all.
    ASSERT_FALSE(rest.empty()) << info.name;
    int lines = 0;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const auto line = rest.substr(0, end);
      // Characters, not bytes: count UTF-8 lead bytes.
      std::size_t chars = 0;
      // A UTF-8 continuation byte has the form 10xxxxxx. For the two bytes C3 A9, C3 & C0 is C0
      // and counts, while A9 & C0 is 80 and does not, which makes one character.
      for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
      EXPECT_LE(chars, 72u) << info.name;
      ++lines;
      // The last line has no newline after it, so the rest becomes empty and ends the loop. "a\nb"
      // counts two lines; "a\n" counts one, since nothing follows the newline.
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    EXPECT_LE(lines, 3) << info.name;
  }
  // Comparing whole sets fails in both directions: when another action lacks a description and
  // when one of these five gains one.
  EXPECT_EQ(without, (std::set<std::string_view>{"korvane_terminal::SendTab", "korvane_terminal::SendBackTab",
                                                 "korvane_terminal::CopyIfSelected", "korvane::ExplorerAction",
                                                 "korvane::EditorAction"}));
}

TEST(ActionRegistry, BuildsOnlyPlainActionsByName) {
  struct Case {
    const char* name;
    nlohmann::json parameters;
    const char* error;  // nullptr: builds
  };
  // A plain action builds whatever the parameters are, even with a field it does not use. An
  // action with a payload is refused even when the parameters look right, as with 3 for
  // SwitchToTab. An unknown name gets a message of its own.
  const Case cases[] = {
      {"korvane::NewGroup", nlohmann::json::object(), nullptr},
      {"korvane::NewGroup", nlohmann::json{{"ignored", 1}}, nullptr},
      {"korvane_terminal::SendTab", nullptr, nullptr},
      {"korvane::EditHost", nullptr, "korvane::EditHost cannot be built from JSON"},
      {"korvane::EditHost", nlohmann::json{{"id", 7}}, "korvane::EditHost cannot be built from JSON"},
      {"korvane::SwitchToTab", 3, "korvane::SwitchToTab cannot be built from JSON"},
      {"korvane::Nothing", nullptr, "no action named \"korvane::Nothing\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build_action(c.name, c.parameters);
    if (!c.error) {
      // ASSERT leaves the test on failure, so the lines below do not read a missing result.
      ASSERT_TRUE(built.has_value());
      EXPECT_EQ(built->action_name(), c.name);
      EXPECT_TRUE(std::holds_alternative<std::monostate>(built->payload));
    } else {
      ASSERT_FALSE(built.has_value());
      EXPECT_EQ(built.error().message, c.error);
    }
  }
}

TEST(ActionPayloads, EqualOnlyForSameTypeAndFields) {
  const auto value = [](ActionId id, Payload p) { return action_value(id, std::move(p)); };
  // Same kind but different ids, to show that TabRef ignores the id for settings.
  const TabRef settings_a{TabKind::Settings, 1}, settings_b{TabKind::Settings, 2};
  const DropPlace into_group{DropPlaceKind::IntoGroup, 0, 9};
  struct Case {
    ui::ActionValue a, b;
    bool equal;
  };
  // The pairs differ in one respect at a time: a field, the action id under an equal payload, or
  // the value's presence. CloseTabs appears with two settings tabs, which are equal, and with
  // editor tabs 1 and 2, which are not.
  const Case cases[] = {
      {value(ActionId::EditHost, RecordId{5}), value(ActionId::EditHost, RecordId{5}), true},
      {value(ActionId::EditHost, RecordId{5}), value(ActionId::EditHost, RecordId{6}), false},
      {value(ActionId::EditHost, RecordId{5}), value(ActionId::DeleteHost, RecordId{5}), false},
      {action_value(ActionId::NewGroup), action_value(ActionId::NewGroup), true},
      {action_value(ActionId::NewGroup), action_value(ActionId::NewHost), false},
      {action_value(ActionId::NewGroup), ui::ActionValue{}, false},
      {value(ActionId::CloseTabs, CloseTabsPayload{settings_a, CloseScope::Others}),
       value(ActionId::CloseTabs, CloseTabsPayload{settings_b, CloseScope::Others}), true},
      {value(ActionId::CloseTabs, CloseTabsPayload{{TabKind::Editor, 1}, CloseScope::Others}),
       value(ActionId::CloseTabs, CloseTabsPayload{{TabKind::Editor, 2}, CloseScope::Others}), false},
      {value(ActionId::MoveHostNode, MoveNode{{1, 4}, into_group}),
       value(ActionId::MoveHostNode, MoveNode{{1, 4}, into_group}), true},
      {value(ActionId::MoveHostNode, MoveNode{{1, 4}, {DropPlaceKind::BeforePeer, 1, 8}}),
       value(ActionId::MoveHostNode, MoveNode{{1, 4}, {DropPlaceKind::AfterPeer, 1, 8}}), false},
      {value(ActionId::NewSavedTerminal, OptionalRecordId{}), value(ActionId::NewSavedTerminal, OptionalRecordId{3}),
       false},
      {value(ActionId::SwitchToTab, TabPosition{9}), value(ActionId::SwitchToTab, TabPosition{1}), false},
      {value(ActionId::ToggleTool, ToolChoice{SidebarTool::Files}),
       value(ActionId::ToggleTool, ToolChoice{SidebarTool::History}), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The rows have no names, so a failure is identified by its index from 0; index 6 is the pair
    // of settings tabs.
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
  }
}

TEST(ActionPayloads, EachActionTakesItsOwnKind) {
  EXPECT_EQ(action_info(ActionId::SwitchToTab).payload, PayloadKind::TabPosition);
  EXPECT_EQ(action_info(ActionId::ExplorerShortcut).payload, PayloadKind::ExplorerCommand);
  EXPECT_EQ(action_info(ActionId::SetUpSyncIn).payload, PayloadKind::Text);
  EXPECT_EQ(action_info(ActionId::ControlContainers).payload, PayloadKind::ContainerControl);
  // Position 4 differs from the default of 1, so the check tells a payload that was kept from one
  // that make_action replaced by its default.
  const auto tab = make_action(ActionId::SwitchToTab, TabPosition{4});
  EXPECT_EQ(std::get<TabPosition>(tab.payload).position, 4u);
  EXPECT_EQ(tab.action_name(), "korvane::SwitchToTab");
}

}  // namespace
}  // namespace korvane::app
