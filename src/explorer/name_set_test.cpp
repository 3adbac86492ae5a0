/*
 * Checks NameSet against std::unordered_set over a long run of mixed steps, then checks that two
 * sets are equal by their names, whatever their order or history. The results and the size are
 * compared at each step, so a failure names the step where the two part ways.
 */
#include "explorer/name_set.h"
#include "explorer/testing/name_set_equal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace korvane::explorer {
namespace {

// Inserts, erases and filters, enough of them that the index grows, fills with erased
// places and is laid out again, against a set of strings doing the same.
TEST(NameSet, FollowsASetOfStrings) {
  std::vector<std::string> names = {"", "a", "b", "..", "a name longer than any short string", "é"};
  for (int i = 0; i < 300; ++i) names.push_back("file-" + std::to_string(i));
  NameSet set;
  std::unordered_set<std::string> model;
  // A fixed seed gives the same steps on each run, so a failing step number can be reached again.
  std::uint32_t seed = 7;
  // The multiplication wraps at 32 bits, as unsigned numbers do. The low 8 bits are dropped
  // because in such a generator they repeat after short cycles.
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[next() % names.size()];
    // Of eight draws two erase, five insert and one filters, the last just on steps divisible by
    // 50, so that the set has time to fill in between.
    switch (next() % 8) {
      case 0:
      case 1: ASSERT_EQ(set.erase(name), model.erase(name)) << "step " << step; break;
      case 2:
        if (step % 50 == 0) {
          const auto drop = [](std::string_view n) { return n.size() % 2 == 1; };
          std::size_t gone = 0;
          for (auto it = model.begin(); it != model.end();) it = drop(*it) ? (++gone, model.erase(it)) : std::next(it);
          ASSERT_EQ(set.erase_if(drop), gone) << "step " << step;
        }
        break;
      default: ASSERT_EQ(set.insert(name), model.insert(name).second) << "step " << step;
    }
    ASSERT_EQ(set.size(), model.size()) << "step " << step;
  }
  // Built in one pass with nothing erased, so its inner layout may differ from that of `set`
  // although the names are the same.
  NameSet same;
  for (const auto& name : names) {
    EXPECT_EQ(set.contains(name), model.contains(name)) << name;
    if (model.contains(name)) same.insert(name);
  }
  EXPECT_EQ(set, same);
  same.insert("not in the other");
  EXPECT_FALSE(set == same);
}

TEST(NameSet, EqualByNamesAlone) {
  NameSet a = {"x", "y", "z"};
  a.erase("z");
  EXPECT_EQ(a, (NameSet{"y", "x"}));
  // The same number of names but not the same ones: comparing sizes alone would pass this.
  EXPECT_FALSE(a == (NameSet{"x", "z"}));
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_FALSE(a.contains("x"));
  EXPECT_EQ(a, NameSet{});
}

}  // namespace
}  // namespace korvane::explorer
