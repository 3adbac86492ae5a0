/*
 * Runs select_new_item over a table of list changes, checking both the returned selection and the
 * updated `known` set.
 */
#include "shared/new_item_selection.h"

#include <gtest/gtest.h>

namespace korvane::shared {
namespace {

// One call: its three arguments, then the selection it must return.
struct Case {
  const char* name;
  std::set<hosts::Id> known;
  std::vector<hosts::Id> ids;
  std::optional<hosts::Id> selected;
  std::optional<hosts::Id> expected;
};

TEST(NewItemSelection, FollowsWhatAppearedAndDropsWhatWent) {
  const Case cases[] = {
      {"first load selects the last", {}, {4, 7, 9}, std::nullopt, 9},
      {"nothing at all", {}, {}, std::nullopt, std::nullopt},
      {"one added moves the selection", {4, 7}, {4, 7, 2}, 4, 2},
      {"several added: the last in store order", {4}, {8, 4, 3}, 4, 3},
      {"nothing new keeps the choice", {4, 7}, {7, 4}, 4, 4},
      {"the selected one removed", {4, 7}, {7}, 4, std::nullopt},
      {"one removed, one added", {4, 7}, {7, 5}, 4, 5},
      {"everything removed", {4, 7}, {}, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    // A copy, because the call overwrites the set it is given and the table is const.
    auto known = c.known;
    // The case name is printed on failure, and EXPECT lets the remaining cases run.
    EXPECT_EQ(select_new_item(known, c.ids, c.selected), c.expected) << c.name;
    EXPECT_EQ(known, std::set<hosts::Id>(c.ids.begin(), c.ids.end())) << c.name;
  }
}

}  // namespace
}  // namespace korvane::shared
