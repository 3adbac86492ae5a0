#include "host/host_rows.h"

#include <gtest/gtest.h>

#include <set>

#include "hosts/data/store_ops.h"

namespace korvane::host {
namespace {

hosts::Id add(hosts::HostData& d, std::string name, std::optional<hosts::Id> group, std::string address = "h.example",
              std::string user = "root") {
  hosts::HostInput in;
  in.name = std::move(name);
  in.address = std::move(address);
  in.username = std::move(user);
  in.group_id = group;
  return *hosts::add_host(d, in);
}

// The tree's rows for a search, in order.
std::vector<HostRow> tree_rows(const hosts::HostData& d, std::string_view search) {
  const HostTree tree(d);
  std::vector<HostRow> rows;
  for (std::uint32_t i : tree.shown(search)) rows.push_back(tree.entry(i));
  return rows;
}

// "name@depth" per row, groups marked "+" when open and "-" when closed; while searching
// the panel draws every group open.
std::string shown(const hosts::HostData& d, std::string_view search) {
  const bool searching = search.find_first_not_of(' ') != std::string_view::npos;
  std::string out;
  for (const auto& r : tree_rows(d, search)) {
    if (!out.empty()) out += " ";
    out += r.label + "@" + std::to_string(r.depth);
    if (r.node.kind == hosts::HostNodeKind::Group) out += r.expanded || searching ? "+" : "-";
  }
  return out;
}

TEST(HostRows, GroupsBeforeHostsByOrderAndClosedGroupsHideTheirRows) {
  hosts::HostData d = hosts::empty_hosts_data();
  hosts::Id prod = hosts::add_group(d, "prod", std::nullopt);
  hosts::Id web = hosts::add_group(d, "web", prod);
  hosts::Id lab = hosts::add_group(d, "lab", std::nullopt);
  add(d, "top", std::nullopt);
  add(d, "db", prod);
  add(d, "w1", web, "10.0.0.1", "deploy");
  add(d, "l1", lab);
  EXPECT_EQ(shown(d, ""), "prod@0+ web@1+ w1@2 db@1 lab@0+ l1@1 top@0");
  hosts::set_group_expanded(d, prod, false);
  EXPECT_EQ(shown(d, ""), "prod@0- lab@0+ l1@1 top@0");
  // A search opens every group that holds a match and hides the others.
  EXPECT_EQ(shown(d, "  DEPLOY "), "prod@0+ web@1+ w1@2");
  EXPECT_EQ(shown(d, "10.0"), "prod@0+ web@1+ w1@2");
  EXPECT_EQ(shown(d, "nothing"), "");
  EXPECT_EQ(tree_rows(d, "w1")[2].detail, "deploy@10.0.0.1");
}

TEST(HostRows, SearchIsTrimmedAndLowerCasedAcrossScripts) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id id = add(d, "Ärger-Server", std::nullopt);
  const hosts::Host& host = *d.find_host(id);
  struct Case {
    const char* search;
    bool hit;
  };
  for (const auto& c :
       {Case{"", true}, Case{"   ", true}, Case{"ärger", true}, Case{"ÄRGER", true}, Case{"\u3000server\u3000", true},
        Case{"h.EXAMPLE", true}, Case{"ROOT", true}, Case{"other", false}})
    EXPECT_EQ(host_matches_search(host, c.search), c.hit) << c.search;
}

// The tree's search reads keys made once per change of the data; it agrees with the
// check of one host, field by field, and a hit never runs from one field into the next.
TEST(HostRows, TheTreesSearchAgreesWithTheCheckOfEachHost) {
  hosts::HostData d = hosts::empty_hosts_data();
  const hosts::Id group = hosts::add_group(d, "Grüppe", std::nullopt);
  add(d, "ab", group, "cd.example", "ef");
  add(d, "ΟΔΟΣ", std::nullopt, "10.0.0.1", "Ärger");
  add(d, "", group, "Only.Address", "");
  using namespace std::string_literals;
  for (const std::string& search : {"b"s, "AB"s, "bc"s, "b\0c"s, "ab\0cd"s, "d.ex"s, "fe"s, "οδος"s, "ÄR"s, "  only "s,
                                    "10.0"s, "grüppe"s, "\0"s}) {
    std::set<hosts::Id> want, got;
    for (const auto& h : d.hosts)
      if (host_matches_search(h, search)) want.insert(h.id);
    for (const auto& row : tree_rows(d, search))
      if (row.node.kind == hosts::HostNodeKind::Host) got.insert(row.node.id);
    EXPECT_EQ(got, want) << search;
  }
  EXPECT_EQ(shown(d, "bc"), "") << "name and address are not one text";
}

}  // namespace
}  // namespace korvane::host
