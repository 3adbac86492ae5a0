/*
 * Checks which observers an update reaches, and with what value, as subscriptions end.
 */
#include "ui/entity.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane::ui {
namespace {

TEST(Entity, UpdateNotifiesEachObserverWithNewValue) {
  Entity<int> counter(1);
  std::vector<int> seen_a, seen_b;
  auto a = counter.observe([&](const int& v) { seen_a.push_back(v); });
  counter.observe([&](const int& v) { seen_b.push_back(v); });
  counter.update([](int& v) { v += 1; });
  counter.unobserve(a);
  // The first update gave both observers 1 + 1 = 2; this one gives 2 * 10 = 20 to the second
  // alone.
  counter.update([](int& v) { v *= 10; });
  EXPECT_EQ(seen_a, (std::vector<int>{2}));
  EXPECT_EQ(seen_b, (std::vector<int>{2, 20}));
  EXPECT_EQ(counter.read(), 20);
}

TEST(Entity, ObserverMayUnsubscribeWhileNotified) {
  Entity<int> e;
  int calls = 0;
  Entity<int>::Subscription id = 0;
  id = e.observe([&](const int&) {
    ++calls;
    // `id` is captured by reference because observe() returns it only after storing the callback.
    // notify() walks a copy of the map, so erasing the entry does not disturb its loop.
    e.unobserve(id);
  });
  e.update([](int& v) { v = 1; });
  e.update([](int& v) { v = 2; });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace korvane::ui
