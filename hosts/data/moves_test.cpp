/*
 * Runs the moves through the public operations and compares the resulting order with what is
 * expected. Tests that concern storage open a real database in a temporary folder and read it
 * back, by query or by a second load, because correct data in memory does not show that a move was
 * written. Refused moves are checked as closely as successful ones, since they must leave the
 * order as it was.
 */
#include "hosts/data/moves.h"

#include <gtest/gtest.h>

#include <set>

#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "hosts/database/testing/old_versions.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

// Pairs each id with its sort order, so a test sees the exact numbers and not just the sequence.
std::vector<std::pair<Id, std::int64_t>> snippets_of(const HostData& d, std::optional<Id> category) {
  std::vector<std::pair<Id, std::int64_t>> out;
  for (const auto& s : d.snippets)
    if (s.category_id == category) out.emplace_back(s.id, s.sort_order);
  std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.second < b.second; });
  return out;
}

// The categories form the chain a, b, c, which gives the subtree tests two levels to refuse. The
// snippets s1 and s2 start in a, while s3 starts at the top level.
TEST(MovesTest, SnippetMovesRenumberTheirDestinationAndAreWritten) {
  korvane::testsupport::TempDir dir("korvane-moves");
  auto db = open_hosts_database((dir.path() / "korvane.db").string());
  ASSERT_TRUE(db);
  auto loaded = load_hosts_data(std::move(*db));
  ASSERT_TRUE(loaded);
  HostData& d = *loaded;
  Id a = add_snippet_category(d, "a", std::nullopt);
  Id b = add_snippet_category(d, "b", a);
  Id c = add_snippet_category(d, "c", b);
  Id s1 = add_snippet(d, SnippetDraft{a, ScopeEveryHost{}, "one", "ls", false});
  Id s2 = add_snippet(d, SnippetDraft{a, ScopeEveryHost{}, "two", "pwd", false});
  Id s3 = add_snippet(d, SnippetDraft{std::nullopt, ScopeEveryHost{}, "three", "id", false});
  EXPECT_EQ(category_subtree(d, a), (std::vector<Id>{b, c}));

  struct Refused {
    SnippetNode node;
    SnippetPlacement placement;
  };
  // Every entry must be refused and leave the data alone, as the moves further down rely on the
  // starting order. The last one names a valid target and is refused only because s1 already
  // stands before s2.
  for (const Refused& r : std::vector<Refused>{
           {{NodeKind::Category, a}, PlaceInto{c}},                          // into its own subtree
           {{NodeKind::Category, a}, PlaceInto{a}},                          // into itself
           {{NodeKind::Snippet, s1}, PlaceBefore{{NodeKind::Category, b}}},  // across kinds
           {{NodeKind::Snippet, s1}, PlaceAfter{{NodeKind::Snippet, s1}}},   // next to itself
           {{NodeKind::Snippet, 99}, PlaceTopLevel{}},
           {{NodeKind::Snippet, s1}, PlaceBefore{{NodeKind::Snippet, s2}}},  // where it already is
       })
    EXPECT_FALSE(move_snippet_node(d, r.node, r.placement));

  // Read before the move, to show that the moved snippet gets a later edit stamp.
  std::int64_t stamp =
      std::find_if(d.snippets.begin(), d.snippets.end(), [&](auto& s) { return s.id == s3; })->edited_ms;
  ASSERT_TRUE(move_snippet_node(d, {NodeKind::Snippet, s3}, PlaceBefore{{NodeKind::Snippet, s1}}));
  // s3 takes 0 and pushes s1 to 1 and s2 to 2, so the siblings at the destination are renumbered
  // too.
  EXPECT_EQ(snippets_of(d, a), (std::vector<std::pair<Id, std::int64_t>>{{s3, 0}, {s1, 1}, {s2, 2}}));
  EXPECT_GT(std::find_if(d.snippets.begin(), d.snippets.end(), [&](auto& s) { return s.id == s3; })->edited_ms, stamp);
  ASSERT_TRUE(move_snippet_node(d, {NodeKind::Category, c}, PlaceTopLevel{}));
  EXPECT_TRUE(d.events.empty());
  // Reads the rows themselves. Each text is id, category and sort order, so ":1:0" after s3 means
  // category 1, position 0; category 1 is a, the first one added to the new database.
  EXPECT_EQ(testing::query_texts(
                *d.db, "SELECT id || ':' || COALESCE(category_id, '-') || ':' || sort_order FROM snippets ORDER BY id"),
            (std::vector<std::string>{std::to_string(s1) + ":1:1", std::to_string(s2) + ":1:2",
                                      std::to_string(s3) + ":1:0"}));
  // c was moved to the top level, so its parent is NULL in the table and reads as "-".
  EXPECT_EQ(testing::query_texts(
                *d.db, "SELECT COALESCE(parent_id, '-') FROM snippet_categories WHERE id = " + std::to_string(c)),
            (std::vector<std::string>{"-"}));
}

// No database is opened here; the test is about the order in memory alone.
TEST(MovesTest, TerminalMovesFollowTheirTarget) {
  HostData d;
  Id g1 = add_terminal_group(d, "one");
  Id g2 = add_terminal_group(d, "two");
  Id t1 = add_saved_terminal(d, SavedTerminal{0, g1, "t1", false, {}, {}, 0});
  Id t2 = add_saved_terminal(d, SavedTerminal{0, g1, "t2", false, {}, {}, 1});
  Id t3 = add_saved_terminal(d, SavedTerminal{0, std::nullopt, "t3", false, {}, {}, 0});
  // The three refusals are a group into a group, a group beside a terminal, and a terminal into a
  // group that does not exist.
  EXPECT_FALSE(move_terminal_node(d, {ProjectKind::Group, g1}, DropInto{g2}));
  EXPECT_FALSE(move_terminal_node(d, {ProjectKind::Group, g1}, DropBefore{{ProjectKind::Terminal, t1}}));
  EXPECT_FALSE(move_terminal_node(d, {ProjectKind::Terminal, t1}, DropInto{77}));
  ASSERT_TRUE(move_terminal_node(d, {ProjectKind::Group, g2}, DropBefore{{ProjectKind::Group, g1}}));
  // g2 is still the second element of the vector; only its sort order went to 0.
  EXPECT_EQ(d.terminal_groups[1].sort_order, 0);
  ASSERT_TRUE(move_terminal_node(d, {ProjectKind::Terminal, t3}, DropAfter{{ProjectKind::Terminal, t1}}));
  std::vector<Id> in_g1;
  for (const auto& t : saved_terminals_in_group(d, g1)) in_g1.push_back(t.id);
  // t3 comes from outside the group and lands between t1 and t2, so one drop changes both its
  // group and its position.
  EXPECT_EQ(in_g1, (std::vector<Id>{t1, t3, t2}));
  // t3 has left the ungrouped terminals, so t1 is the only one there and gets position 0.
  // Repeating the drop finds the same group and position and is refused.
  ASSERT_TRUE(move_terminal_node(d, {ProjectKind::Terminal, t1}, DropAtEnd{}));
  EXPECT_EQ(saved_terminals_in_group(d, std::nullopt).at(0).id, t1);
  EXPECT_FALSE(move_terminal_node(d, {ProjectKind::Terminal, t1}, DropAtEnd{}));
}

// Allowed once per host, saved or temporary, SSH only. A saved host keeps the switch in its
// row; both addresses are remembered, the temporary host's outliving it.
TEST(MovesTest, OldAlgorithmsAreAllowedOnceForSshHostsAndHoldAfterALoad) {
  korvane::testsupport::TempDir dir("korvane-legacy");
  const auto path = (dir.path() / "korvane.db").string();
  Id ssh = 0;
  {
    auto loaded = load_hosts_data(std::move(*open_hosts_database(path)));
    ASSERT_TRUE(loaded);
    HostData& d = *loaded;
    HostInput in;
    in.name = "old";
    in.address = "old.example";
    in.port = 2222;
    in.username = "u";
    ssh = *add_host(d, in);
    in.address = "quick.example";
    const Id temporary = *add_temporary_host(d, in);
    in.protocol = ProtocolTelnet{};
    const Id telnet = *add_host(d, in);
    // The counter must rise by exactly one for each host switched on. Both addresses are new at
    // that point, so a second report for the same change would show up as a higher count.
    const auto changes = d.change_counter;
    EXPECT_TRUE(allow_host_legacy_algorithms(d, ssh));
    EXPECT_TRUE(allow_host_legacy_algorithms(d, temporary));
    EXPECT_EQ(d.change_counter, changes + 2);
    // The refusals cover hosts that already have the switch on, a Telnet host and an unknown id;
    // the counter check after them shows that none reported a change.
    EXPECT_FALSE(allow_host_legacy_algorithms(d, ssh));
    EXPECT_FALSE(allow_host_legacy_algorithms(d, temporary));
    EXPECT_FALSE(allow_host_legacy_algorithms(d, telnet));
    EXPECT_FALSE(allow_host_legacy_algorithms(d, 999));
    EXPECT_EQ(d.change_counter, changes + 2);
    EXPECT_TRUE(d.find_any_host(temporary)->legacy_algorithms);
    EXPECT_TRUE(d.events.empty());
  }
  // The first data and its database went out of scope with the block above, so this load sees only
  // what reached the file.
  auto again = load_hosts_data(std::move(*open_hosts_database(path)));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->find_host(ssh)->legacy_algorithms);
  // The temporary host is gone after the load, yet its address and port are still remembered
  // beside those of the saved host.
  EXPECT_EQ(again->legacy_servers,
            (std::set<LegacyServer>{LegacyServer{"old.example", 2222}, LegacyServer{"quick.example", 2222}}));
}

// The tree as the panel shows it: each group's subgroups, then its hosts, by sort order.
std::string host_tree(const HostData& d, std::optional<Id> parent = std::nullopt) {
  std::vector<const Group*> groups;
  for (const auto& g : d.groups)
    if (g.parent_id == parent) groups.push_back(&g);
  std::sort(groups.begin(), groups.end(), [](auto a, auto b) { return a->sort_order < b->sort_order; });
  std::vector<const Host*> hosts;
  for (const auto& h : d.hosts)
    if (h.group_id == parent) hosts.push_back(&h);
  std::sort(hosts.begin(), hosts.end(), [](auto a, auto b) { return a->sort_order < b->sort_order; });
  std::string out;
  // Groups are written as name(contents) and each host as its name and a space, so "lab(c )top "
  // is a group holding c, then a top-level host. The walk starts from groups without a parent, so
  // groups caught in a loop would vanish from the text and fail the comparison.
  for (const Group* g : groups) out += g->name + "(" + host_tree(d, g->id) + ")";
  for (const Host* h : hosts) out += h->name + " ";
  return out;
}

TEST(MovesTest, HostTreeMovesKeepGroupsOutOfThemselvesAndSurviveALoad) {
  korvane::testsupport::TempDir dir("korvane-host-moves");
  const auto path = (dir.path() / "korvane.db").string();
  {
    auto loaded = load_hosts_data(std::move(*open_hosts_database(path)));
    ASSERT_TRUE(loaded);
    HostData& d = *loaded;
    Id prod = add_group(d, "prod", std::nullopt);
    Id web = add_group(d, "web", prod);
    Id lab = add_group(d, "lab", std::nullopt);
    auto host = [&](const char* name, std::optional<Id> group) {
      HostInput in;
      in.name = name;
      in.address = "h.example";
      in.username = "root";
      in.group_id = group;
      return *add_host(d, in);
    };
    Id a = host("a", web), b = host("b", web), c = host("c", lab), top = host("top", std::nullopt);
    EXPECT_EQ(host_tree(d), "prod(web(a b ))lab(c )top ");
    using G = HostNodeKind;
    // `tree` is the whole expected tree after the step, also for a refused move, where it repeats
    // the tree of the step before.
    struct Case {
      const char* what;
      HostNode node;
      HostDrop drop;
      bool moved;
      const char* tree;
    };
    // The steps run in order on the same data, each starting from the tree the last one left, so
    // adding or moving a step changes what the later ones must expect. Dropping prod beside host c
    // is refused because c is in web, and web is inside prod.
    const Case cases[] = {
        {"a host after its peer", {G::Host, a}, HostDropBeside{{G::Host, b}, true}, true, "prod(web(b a ))lab(c )top "},
        {"the same place again", {G::Host, a}, HostDropBeside{{G::Host, b}, true}, false, "prod(web(b a ))lab(c )top "},
        {"a host before a peer of another group",
         {G::Host, c},
         HostDropBeside{{G::Host, b}, false},
         true,
         "prod(web(c b a ))lab()top "},
        {"a host onto a group row",
         {G::Host, top},
         HostDropBeside{{G::Group, lab}, false},
         true,
         "prod(web(c b a ))lab(top )"},
        {"a host to the top level", {G::Host, a}, HostDropTopLevel{}, true, "prod(web(c b ))lab(top )a "},
        {"a group into itself", {G::Group, prod}, HostDropInto{prod}, false, "prod(web(c b ))lab(top )a "},
        {"a group below itself", {G::Group, prod}, HostDropInto{web}, false, "prod(web(c b ))lab(top )a "},
        {"a group beside its own child",
         {G::Group, prod},
         HostDropBeside{{G::Host, c}, false},
         false,
         "prod(web(c b ))lab(top )a "},
        {"a group before another",
         {G::Group, lab},
         HostDropBeside{{G::Group, prod}, false},
         true,
         "lab(top )prod(web(c b ))a "},
        {"a subgroup into another group", {G::Group, web}, HostDropInto{lab}, true, "lab(web(c b )top )prod()a "},
        {"a missing host", {G::Host, 999}, HostDropTopLevel{}, false, "lab(web(c b )top )prod()a "},
        {"into a missing group", {G::Host, a}, HostDropInto{999}, false, "lab(web(c b )top )prod()a "},
    };
    for (const auto& step : cases) {
      // Cleared for each step, so that an event is blamed on the move that raised it.
      d.events.clear();
      EXPECT_EQ(move_host_node(d, step.node, step.drop), step.moved) << step.what;
      EXPECT_EQ(host_tree(d), step.tree) << step.what;
      EXPECT_TRUE(d.events.empty()) << step.what;
    }
  }
  auto again = load_hosts_data(std::move(*open_hosts_database(path)));
  ASSERT_TRUE(again);
  // Equals the tree after the last successful step, which shows that the groups' parents, the
  // hosts' groups and both orders were all written.
  EXPECT_EQ(host_tree(*again), "lab(web(c b )top )prod()a ");
}

}  // namespace
}  // namespace korvane::hosts
