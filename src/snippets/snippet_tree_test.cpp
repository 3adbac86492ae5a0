#include "snippets/snippet_tree.h"

#include <gtest/gtest.h>

#include "hosts/data/store_ops.h"
#include "hosts/database/load.h"
#include "hosts/database/open.h"
#include "snippets/panel_state.h"
#include "snippets/snippet_drop.h"
#include "testsupport/temp_dir.h"

namespace korvane::snippets {
namespace {

using hosts::HostData;
using hosts::ScopeEveryHost;
using hosts::SnippetDraft;

constexpr NodeKind C = NodeKind::Category;
constexpr NodeKind S = NodeKind::Snippet;

struct Row {
  NodeKind kind;
  Id id;
  std::size_t depth;
  std::size_t count = 0;
  bool collapsed = false;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows_of(const std::vector<SnippetTreeRow>& rows) {
  std::vector<Row> out;
  for (const auto& r : rows) out.push_back({r.kind, r.id, r.depth, r.count, r.collapsed});
  return out;
}

// A small tree in a real hosts database: three levels under "Docker", a sibling "docker"
// with the same sort order, top-level snippets whose names differ only by case, a
// subcategory with nothing in it, and records that no walk reaches.
class SnippetTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = hosts::open_hosts_database((dir_.path() / "korvane.db").string());
    ASSERT_TRUE(db);
    auto loaded = hosts::load_hosts_data(std::move(*db));
    ASSERT_TRUE(loaded);
    d_ = std::move(*loaded);
    lower_docker = add_category("docker", std::nullopt);
    docker = add_category("Docker", std::nullopt);
    compose = add_category("Compose", docker);
    prod = add_category("Prod", compose);
    empty = add_category("Empty", docker);
    for (auto& c : d_.snippet_categories) c.sort_order = 0;  // the names decide at the top
    ps = add_snippet(docker, "ps", "docker ps -a");
    up = add_snippet(compose, "Up", "docker compose up -d");
    logs = add_snippet(prod, "Logs", "docker compose logs -f");
    list_lower = add_snippet(std::nullopt, "list", "ls");
    list_upper = add_snippet(std::nullopt, "List", "ls -la");
    for (auto& s : d_.snippets)
      if (!s.category_id) s.sort_order = 0;
    // An orphan below a category that is gone, and two categories that hold each other.
    d_.snippet_categories.push_back({900, "orphan", 999, 0, "", 1});
    d_.snippet_categories.push_back({901, "loop a", 902, 0, "", 1});
    d_.snippet_categories.push_back({902, "loop b", 901, 0, "", 1});
    d_.snippets.push_back({903, 900, "lost", "true"});
  }
  Id add_category(const char* name, std::optional<Id> parent) { return hosts::add_snippet_category(d_, name, parent); }
  Id add_snippet(std::optional<Id> category, const char* name, const char* command) {
    return hosts::add_snippet(d_, SnippetDraft{category, ScopeEveryHost{}, name, command, false});
  }

  testsupport::TempDir dir_{"korvane-snippet-tree"};
  HostData d_;
  Id lower_docker = 0, docker = 0, compose = 0, prod = 0, empty = 0;
  Id ps = 0, up = 0, logs = 0, list_lower = 0, list_upper = 0;
};

TEST_F(SnippetTreeTest, RowsComeDepthFirstInTheirOrderWithTheirCounts) {
  SnippetTree tree(d_);
  const std::vector<Row> all{{C, docker, 0, 3},  {C, compose, 1, 2}, {C, prod, 2, 1}, {S, logs, 3},
                             {S, up, 2},         {C, empty, 1, 0},   {S, ps, 1},      {C, lower_docker, 0, 0},
                             {S, list_upper, 0}, {S, list_lower, 0}};
  EXPECT_EQ(rows_of(tree.rows("", {})), all);
  EXPECT_EQ(
      rows_of(tree.rows(" \t ", {docker})),
      (std::vector<Row>{{C, docker, 0, 3, true}, {C, lower_docker, 0, 0}, {S, list_upper, 0}, {S, list_lower, 0}}))
      << "spaces are no search: the fold holds, with the whole count";
  // The category count and the summary's counts are of distinct ids, the lost ones too.
  EXPECT_EQ(tree.category_count(), 8u);
  EXPECT_EQ(tree.snippet_count(), 6u);
  EXPECT_EQ(tree.snippet(up)->lowered_name, "up");
}

TEST_F(SnippetTreeTest, ASearchShowsOnlyMatchesAndOpensFoldedCategories) {
  SnippetTree tree(d_);
  struct Case {
    std::string_view query;
    std::vector<Row> want;
  };
  for (const Case& c : std::vector<Case>{
           {"COMPOSE", {{C, docker, 0, 2}, {C, compose, 1, 2}, {C, prod, 2, 1}, {S, logs, 3}, {S, up, 2}}},
           {"docker -a", {{C, docker, 0, 1}, {S, ps, 1}}},  // the terms may match in name or command
           {"ls -la", {{S, list_upper, 0}}},
           {"list", {{S, list_upper, 0}, {S, list_lower, 0}}},
           {"nothing", {}},
       })
    EXPECT_EQ(rows_of(tree.rows(c.query, {docker, compose})), c.want) << c.query;
}

TEST_F(SnippetTreeTest, RowEqualityLooksAtWhatARowShows) {
  SnippetTreeRow a{S, false, 5, 1, 0}, b{S, true, 5, 1, 9};
  EXPECT_EQ(a, b);  // a snippet row shows no count or fold
  SnippetTreeRow c{C, false, 5, 1, 2}, e{C, false, 5, 1, 3};
  EXPECT_NE(c, e);
  EXPECT_NE(a, (SnippetTreeRow{S, false, 5, 2, 0}));
}

TEST_F(SnippetTreeTest, NewNodesAreRevealedAndTheWayToThemUnfolds) {
  HostData blank;
  PanelState fresh(blank);
  const Id first = hosts::add_snippet_category(blank, "first", std::nullopt);
  fresh.store_changed(blank);
  EXPECT_EQ(fresh.take_pending_reveal()->id, first) << "every node is new in an empty store";
  EXPECT_FALSE(fresh.take_pending_reveal()) << "taken once";

  PanelState state(d_);
  state.toggle_folded(docker);
  state.toggle_folded(compose);
  state.toggle_folded(prod);
  state.store_changed(d_);
  EXPECT_FALSE(state.take_pending_reveal()) << "nothing new";

  // A snippet two folds deep unfolds both levels above it, not its own category.
  const Id deep = add_snippet(compose, "down", "docker compose down");
  state.store_changed(d_);
  EXPECT_TRUE(same_node(*state.take_pending_reveal(), {S, deep}));
  EXPECT_EQ(state.collapsed(), (std::unordered_set<Id>{prod}));

  // Several new records at once: the newest category wins over any snippet.
  state.toggle_folded(docker);
  const Id a = add_category("a", docker);
  const Id b = add_category("b", a);
  add_snippet(b, "s", "true");
  state.store_changed(d_);
  EXPECT_TRUE(same_node(*state.take_pending_reveal(), {C, b}));
  EXPECT_FALSE(state.collapsed().contains(docker));

  // A deleted folded category leaves the folded set at the same change, and an id that no
  // category has goes at the next one.
  state.toggle_folded(a);
  state.toggle_folded(12345);
  state.toggle_folded(12345);
  state.toggle_folded(777);
  hosts::delete_snippet_category(d_, a);
  state.store_changed(d_);
  EXPECT_EQ(state.collapsed(), (std::unordered_set<Id>{prod}));
  EXPECT_FALSE(state.take_pending_reveal()) << "a deletion reveals nothing";

  d_.snippet_categories.clear();
  d_.snippets.clear();
  state.store_changed(d_);
  EXPECT_TRUE(state.collapsed().empty());
  EXPECT_FALSE(state.take_pending_reveal());
}

std::string claim_text(const std::optional<DropTarget>& claim) {
  if (!claim) return "none";
  return std::visit(
      [](const auto& p) -> std::string {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, hosts::PlaceBefore>) return "before " + std::to_string(p.node.id);
        if constexpr (std::is_same_v<P, hosts::PlaceAfter>) return "after " + std::to_string(p.node.id);
        if constexpr (std::is_same_v<P, hosts::PlaceInto>) return "into " + std::to_string(p.category_id);
        return "top";
      },
      claim->placement);
}

TEST_F(SnippetTreeTest, DropsFollowTheKindsAndNeverEnterTheDraggedSubtree) {
  SnippetTree tree(d_);
  auto n = [](Id id) { return std::to_string(id); };
  struct Case {
    SnippetNode dragged;
    SnippetNode row;
    double fraction;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {{S, up}, {C, lower_docker}, 0.05, "into " + n(lower_docker)},  // anywhere on a category
           {{S, up}, {S, ps}, 0.2, "before " + n(ps)},
           {{S, up}, {S, ps}, 0.5, "after " + n(ps)},
           {{S, up}, {S, up}, 0.2, "none"},  // on itself
           {{C, compose}, {C, lower_docker}, 0.5, "into " + n(lower_docker)},
           {{C, compose}, {C, lower_docker}, 0.1, "before " + n(lower_docker)},
           {{C, compose}, {C, lower_docker}, 0.9, "after " + n(lower_docker)},
           {{C, compose}, {S, ps}, 0.5, "none"},       // a category never beside a snippet
           {{C, docker}, {C, prod}, 0.5, "none"},      // into its own subtree
           {{C, docker}, {C, prod}, 0.1, "none"},      // nor beside a category in it
           {{C, compose}, {C, compose}, 0.5, "none"},  // into itself
           {{C, compose}, {C, empty}, 0.9, "after " + n(empty)},
           {{C, prod}, {C, 901}, 0.5, "none"},  // a stored loop is refused
           {{S, ps}, {C, 4242}, 0.5, "none"},   // a category gone since the rows were made
       })
    EXPECT_EQ(claim_text(claim_drop_target(tree, c.dragged, c.row, c.fraction)), c.want)
        << c.dragged.id << " on " << c.row.id << " at " << c.fraction;
}

}  // namespace
}  // namespace korvane::snippets
