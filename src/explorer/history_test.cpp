/*
 * Runs a sequence of loads through one history and compares both lists after each step, then fills
 * a history past its limit. The lists are private, so the testing helpers read them; their last
 * element is the newest entry.
 */
#include "explorer/history.h"
#include "explorer/testing/history_watch.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

using K = NavigationKind;
using List = std::vector<std::string>;

TEST(NavigationHistory, BrowserLikeSteps) {
  struct Step {
    K kind;
    std::string from, to;
    List back, forward;
  } steps[] = {
      {K::Navigate, "", "A", {}, {}},  // an empty start records nothing
      {K::Navigate, "A", "B", {"A"}, {}},
      {K::Navigate, "B", "C", {"A", "B"}, {}},
      {K::Back, "C", "B", {"A"}, {"C"}},
      {K::Back, "B", "A", {}, {"C", "B"}},
      {K::Forward, "A", "B", {"A"}, {"C"}},
      {K::Navigate, "B", "B", {"A"}, {"C"}},  // the folder already shown
      {K::Reload, "B", "B", {"A"}, {"C"}},
      {K::Navigate, "B", "D", {"A", "B"}, {}},
      // The load reported another text for the target: the entry goes all the same.
      {K::Back, "D", "/b-normalised", {"A"}, {"D"}},
  };
  // The same history goes through all the steps, so each row's lists build on the row before and a
  // new row shifts those after it.
  NavigationHistory h;
  for (const auto& s : steps) {
    h.record(s.kind, s.from, s.to);
    EXPECT_EQ(testing::back(h), s.back) << s.from << " -> " << s.to;
    EXPECT_EQ(testing::forward(h), s.forward) << s.from << " -> " << s.to;
  }
  EXPECT_EQ(h.back_target(), "A");
  EXPECT_EQ(h.forward_target(), "D");
  EXPECT_TRUE(h.can_go_back());
}

TEST(NavigationHistory, KeepsTheFiftyNewest) {
  NavigationHistory h;
  EXPECT_FALSE(h.back_target());
  EXPECT_FALSE(h.can_go_forward());
  // 51 loads leave /f0 to /f50 in turn; the last push drops /f0, which leaves /f1 to /f50.
  for (int i = 0; i < 51; ++i) h.record(K::Navigate, "/f" + std::to_string(i), "/f" + std::to_string(i + 1));
  ASSERT_EQ(testing::back(h).size(), 50u);
  EXPECT_EQ(testing::back(h).front(), "/f1");
  EXPECT_EQ(testing::back(h).back(), "/f50");
}

}  // namespace
}  // namespace korvane::explorer
