#include "hosts/data/host_index.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "hosts/data/host_edit.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_rules.h"

namespace korvane::hosts {
namespace {

HostInput input(std::string name, std::optional<Id> group) {
  HostInput in;
  in.name = std::move(name);
  in.address = "h.example";
  in.group_id = group;
  return in;
}

// The index gives what a walk over the list gives, through every kind of change the
// store makes to the list: appends, deletes from the middle and the end, a copy put
// in the middle, moves between groups and a renumbered tree.
TEST(HostIndex, AnswersAsTheListDoesThroughEveryChange) {
  HostData d = empty_hosts_data();
  Id a = add_group(d, "a", std::nullopt);
  Id b = add_group(d, "b", std::nullopt);
  std::vector<Id> ids;
  for (int i = 0; i < 12; ++i)
    ids.push_back(*add_host(d, input("h" + std::to_string(i), i % 3 ? std::optional(a) : b)));
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    for (const auto& h : d.hosts) {
      ASSERT_EQ(d.find_host(h.id), &h);
      EXPECT_TRUE(d.host_index.public_id_taken(d.hosts, h.public_id));
    }
    EXPECT_EQ(d.find_host(9999), nullptr);
    for (std::optional<Id> group : {std::optional<Id>(a), std::optional<Id>(b), std::optional<Id>()}) {
      std::optional<std::int64_t> highest;
      for (const auto& h : d.hosts)
        if (h.group_id == group && (!highest || h.sort_order > *highest)) highest = h.sort_order;
      EXPECT_EQ(d.host_index.highest_order(d.hosts, group), highest);
    }
  };
  check("appends");
  ASSERT_TRUE(delete_host(d, ids[4]));
  ASSERT_TRUE(delete_host(d, ids.back()));
  check("deletes");
  ASSERT_TRUE(duplicate_host(d, ids[1], "copy"));
  check("a copy in the middle");
  HostInput moved = clone_host_details(*d.find_host(ids[2]));
  moved.group_id = b;
  ASSERT_TRUE(save_host(d, ids[2], moved));
  EXPECT_EQ(d.find_host(ids[2])->sort_order, 4);  // after b's orders 0 to 3
  check("a move to another group");
  for (auto& h : d.hosts) h.sort_order = 100 - h.sort_order;
  write_host_tree(d);
  check("a renumbered tree");
  Id last = *add_host(d, input("last", a));
  EXPECT_EQ(d.find_host(last)->sort_order, 101);  // after the renumbered 100
  check("an append after all that");
}

}  // namespace
}  // namespace korvane::hosts
