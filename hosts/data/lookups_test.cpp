/*
 * Checks the lookups on small hand-built data, without a database. The data holds deliberate loops
 * and names that differ only in case, since those are where a walk or a sort could go wrong. Kept
 * output is tested against a real temporary folder.
 */
#include "hosts/data/lookups.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

TEST(LookupsTest, GroupPathsAndCategoryWalksStopOnLoops) {
  HostData d;
  d.groups = {Group{1, "prod", {}, 0, true, "", 0}, Group{2, "db", 1, 0, true, "", 0},
              Group{3, "loop a", 4, 0, true, "", 0}, Group{4, "loop b", 3, 0, true, "", 0}};
  EXPECT_EQ(host_group_path(d, 2), "prod / db");
  EXPECT_EQ(group_path_names(d, 99), std::vector<std::string>{});
  EXPECT_EQ(group_path_names(d, 3).size(), 4u);  // as many steps as there are groups
  d.snippet_categories = {SnippetCategory{1, "a", {}, 0, "", 0}, SnippetCategory{2, "b", 1, 0, "", 0},
                          SnippetCategory{3, "c", 2, 0, "", 0}, SnippetCategory{4, "x", 5, 0, "", 0},
                          SnippetCategory{5, "y", 4, 0, "", 0}};
  EXPECT_EQ(category_ancestors(d, 3), (std::vector<Id>{2, 1}));
  // 4 and 5 are each other's parent; the walk lists 5 and stops on meeting 4 again.
  EXPECT_EQ(category_ancestors(d, 4), (std::vector<Id>{5}));
}

TEST(LookupsTest, CategoriesUnderAParentInTheirOrder) {
  HostData d;
  d.snippet_categories = {SnippetCategory{1, "beta", {}, 0, "", 0}, SnippetCategory{2, "Alpha", {}, 0, "", 0},
                          SnippetCategory{3, "alpha", {}, 0, "", 0}, SnippetCategory{4, "zed", {}, -1, "", 0},
                          SnippetCategory{5, "child", 1, 0, "", 0}};
  std::vector<Id> ids;
  for (const auto& c : snippet_categories_under(d, std::nullopt)) ids.push_back(c.id);
  // Sort order -1 puts "zed" first; the other three share 0 and fall back to their names, where
  // "Alpha" precedes "alpha" by its exact bytes.
  EXPECT_EQ(ids, (std::vector<Id>{4, 2, 3, 1}));
  EXPECT_EQ(snippet_categories_under(d, 1).at(0).id, 5);
}

TEST(LookupsTest, KeptOutputRoundTripsAndEmptyRemoves) {
  korvane::testsupport::TempDir dir("korvane-kept");
  EXPECT_FALSE(read_kept_output(dir.path(), 7));
  store_kept_output(dir.path(), 7, "\x1b[1mhello");
  EXPECT_EQ(read_kept_output(dir.path(), 7), std::optional<std::string>("\x1b[1mhello"));
  store_kept_output(dir.path(), 7, "");
  // The file itself is looked for, because reading would also give nothing if an empty file had
  // been left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "terminal-output" / "7.ansi"));
  std::vector<Credential> creds = {Credential{1, "a", "a", CredentialKind::Key, "u", "/k", 0, 0},
                                   Credential{2, "b", "b", CredentialKind::Key, "u", "/k", 0, 0},
                                   Credential{3, "c", "c", CredentialKind::Agent, "u", {}, 0, 0}};
  EXPECT_EQ(count_key_path_users(creds, "/k"), 2u);
  EXPECT_EQ(count_key_path_users(creds, "/k2"), 0u);
}

}  // namespace
}  // namespace korvane::hosts
