// Shared texts: copies hold one text and compare by value, the text lives as long as its
// last holder, also when the holders go on other threads (the sanitizers see a text freed
// twice, too early, or never).
#include "base/shared_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::base {
namespace {

TEST(SharedText, CopiesShareOneTextAndCompareByValue) {
  const SharedText empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty, SharedText(std::nullopt));
  EXPECT_EQ(empty, SharedText(std::optional<std::string>()));

  // Longer than a short string's own room, so that the text has storage of its own.
  const std::string long_name = "a-user-whose-name-is-long";
  SharedText owner(long_name);
  SharedText copy = owner;
  ASSERT_TRUE(copy);
  EXPECT_EQ(&*copy, &*owner) << "one copy of the text";
  EXPECT_EQ(copy, SharedText(long_name)) << "equal texts compare equal apart";
  EXPECT_NE(copy, SharedText("other"));
  EXPECT_NE(copy, empty);

  SharedText moved = std::move(copy);
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  EXPECT_EQ(*moved, long_name);
  owner.reset();
  EXPECT_FALSE(owner);
  EXPECT_EQ(*moved, long_name) << "the last holder keeps it";
  moved = moved;  // NOLINT: assigned to itself it stays
  EXPECT_EQ((*moved).size(), long_name.size());
  moved = SharedText("group");
  EXPECT_EQ(*moved, "group");
}

TEST(SharedTexts, GiveOneCopyPerDistinctText) {
  SharedTexts shared;
  const SharedText a = shared.take(std::string("www-data-and-more"));
  const SharedText b = shared.take(std::string("www-data-and-more"));
  const SharedText c = shared.take(std::string("root"));
  EXPECT_EQ(&*a, &*b);
  EXPECT_NE(&*a, &*c);
  EXPECT_FALSE(shared.take(std::nullopt));
}

// Rows are made on one thread and let go on others, in any order.
TEST(SharedText, HoldersGoingOnManyThreadsFreeTheTextOnce) {
  for (int round = 0; round < 20; ++round) {
    std::vector<SharedText> holders(64, SharedText(std::string(40, 'x')));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back(
          [mine = std::vector<SharedText>(holders.begin() + t * 16, holders.begin() + (t + 1) * 16)]() mutable {
            for (auto& h : mine) {
              SharedText copy = h;
              h.reset();
            }
          });
    holders.clear();
    for (auto& t : threads) t.join();
  }
}

}  // namespace
}  // namespace korvane::base
