/*
 * Checks the snippet rules against tables of inputs and wanted results, then the category and
 * snippet changes against a database file in a temporary folder. The table tests need no hosts
 * data. The last test makes its changes through one HostData, lets it go out of scope and opens
 * the same file again, so its closing checks see what was stored and not what memory held.
 */
#include "hosts/data/snippet_rules.h"

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "hosts/database/testing/open_data.h"
#include "testsupport/temp_dir.h"

namespace korvane::hosts {
namespace {

using testing::open_data;

TEST(SnippetRulesTest, NamesOrderByUnicodeLowerCaseThenBytesThenId) {
  struct Case {
    std::string_view a;
    Id a_id;
    std::string_view b;
    Id b_id;
    std::strong_ordering want;
  };
  for (const Case& c : std::vector<Case>{
           {"Alpha", 9, "alpha", 1, std::strong_ordering::less},  // equal when lowered: the bytes decide
           {"alpha", 1, "alpha", 2, std::strong_ordering::less},  // equal names: the ids
           {"alp", 5, "Alpha", 1, std::strong_ordering::less},    // a proper prefix first
           {"Öl", 1, "öl", 2, std::strong_ordering::less},        // beyond ASCII, as lowered
           {"Öl", 1, "pa", 2, std::strong_ordering::greater},     // ö sorts after p as UTF-8
           {"b", -1, "b", -2, std::strong_ordering::greater},     // signed ids
       })
    EXPECT_EQ(compare_name_then_id(c.a, c.a_id, c.b, c.b_id), c.want) << c.a << " " << c.b;
}

TEST(SnippetRulesTest, EveryTermMatchesNameOrCommandWithoutRegardToCase) {
  Snippet push{1, std::nullopt, "Push", "git push origin HEAD"};
  Snippet status{2, std::nullopt, "Status", "git status"};
  Snippet umlaut{3, std::nullopt, "ÄRGER", "ls"};
  // As the snippets panel filters: its rows keep the lowered name and command.
  auto snippet_matches = [](const Snippet& s, std::string_view query) {
    // The terms arrive lowered, so the name must be lowered as well: the term "push" would not be
    // found in a raw "Push".
    return terms_match(search_terms(query), base::unicode_lower(s.name), base::unicode_lower(s.command));
  };
  EXPECT_TRUE(snippet_matches(push, "git push"));
  EXPECT_TRUE(snippet_matches(push, "  PUSH\u3000ORIGIN "));  // ideographic space splits too
  // One failing term is enough to refuse: "git" occurs in the command, "push" nowhere.
  EXPECT_FALSE(snippet_matches(status, "git push"));
  // "ÄRGER" has to become "ärger" for this to match; lowering ASCII letters alone would leave the
  // Ä and miss it.
  EXPECT_TRUE(snippet_matches(umlaut, "ärg"));
  EXPECT_TRUE(snippet_matches(status, " \t "));  // no terms: everything
  EXPECT_TRUE(snippet_matches(status, ""));
}

TEST(SnippetRulesTest, DraftsTrimTheNameAndCleanTheCommand) {
  struct Case {
    std::string_view name;
    std::string_view command;
    // Either the cleaned name and command or the error, so one table covers both outcomes.
    std::expected<std::pair<std::string, std::string>, SnippetDraftError> want;
  };
  using P = std::pair<std::string, std::string>;
  for (const Case& c : std::vector<Case>{
           {"  List  ", "ls", P{"List", "ls"}},
           {"x", "\n\n  ls -l  \n", P{"x", "  ls -l"}},  // the first line's indent stays
           {"x", "\r\ncd /tmp\nls\u00a0\n", P{"x", "cd /tmp\nls"}},
           {"x", "ls\n\n", P{"x", "ls"}},
           {"\u2003", "", std::unexpected(SnippetDraftError::MissingName)},  // the name first
           {"x", " \t\n\r\n ", std::unexpected(SnippetDraftError::MissingCommand)},
       }) {
    auto draft = build_snippet_draft(c.name, c.command, 7);
    // Stops the test on a mismatch, because the lines below read the value or the error of both
    // sides and may do so only when the two agree.
    ASSERT_EQ(draft.has_value(), c.want.has_value()) << c.command;
    if (!draft) {
      EXPECT_EQ(draft.error(), c.want.error());
      continue;
    }
    EXPECT_EQ(P(draft->name, draft->command), *c.want);
    EXPECT_EQ(draft->category_id, std::optional<Id>(7));
    EXPECT_FALSE(draft->run_on_click);
  }
}

// What the dialogs rely on: a category never lands under itself or its subtree, a moved
// record goes last among its new siblings, and a link to a gone record is dropped.
TEST(SnippetRulesTest, CategoryAndSnippetChangesKeepTheTreeWhole) {
  korvane::testsupport::TempDir dir("korvane-snippet-store");
  const auto file = dir.path() / "korvane.db";
  // Declared outside the block because the reopened data is searched by these ids.
  Id a = 0, b = 0, c = 0, other = 0, moved = 0, stays = 0;
  {
    HostData d = open_data(file);
    // Builds the chain a, b, c with each category under the one before it, and "other" beside a at
    // the top level.
    a = add_snippet_category(d, "a", std::nullopt);
    b = add_snippet_category(d, "b", a);
    c = add_snippet_category(d, "c", b);
    other = add_snippet_category(d, "other", std::nullopt);
    EXPECT_EQ(add_snippet_category(d, "x", 999) > 0, true);
    EXPECT_FALSE(d.snippet_categories.back().parent_id) << "a gone parent makes a top-level category";
    // The three refused parents are the category itself, one two levels below it, and one that
    // does not exist.
    for (std::optional<Id> parent : {std::optional<Id>(a), std::optional<Id>(c), std::optional<Id>(999)})
      EXPECT_FALSE(update_snippet_category(d, a, "a", parent));
    // Takes position 0 under "other", so that the snippet moved there later has to get 1.
    add_snippet(d, SnippetDraft{other, ScopeEveryHost{}, "first", "true", false});
    moved = add_snippet(d, SnippetDraft{a, ScopeGroup{4242}, "moved", "ls", false});
    // Both the category and the host are unknown ids; the checks after reopening expect the
    // snippet to survive with neither link.
    stays = add_snippet(d, SnippetDraft{999, ScopeHost{4343}, "orphan", "ls", false});
    ASSERT_TRUE(update_snippet(d, moved, SnippetDraft{other, ScopeEveryHost{}, "moved", "ls", true}));
    ASSERT_TRUE(update_snippet_category(d, c, "c", other));
  }
  HostData d = open_data(file);
  // Returns a copy and expects the id to be present, as the result of the search is dereferenced
  // unchecked.
  auto category = [&](Id id) {
    return *std::find_if(d.snippet_categories.begin(), d.snippet_categories.end(), [&](auto& x) { return x.id == id; });
  };
  auto snippet = [&](Id id) {
    return *std::find_if(d.snippets.begin(), d.snippets.end(), [&](auto& x) { return x.id == id; });
  };
  EXPECT_EQ(category(a).parent_id, std::nullopt);
  EXPECT_EQ(category(b).parent_id, std::optional<Id>(a));
  EXPECT_EQ(category(c).parent_id, std::optional<Id>(other));
  // The two snippets already under "other" do not count, since categories are numbered apart from
  // snippets.
  EXPECT_EQ(category(c).sort_order, 0) << "first among the categories under other";
  EXPECT_EQ(snippet(moved).sort_order, 1) << "last in its new category";
  EXPECT_EQ(snippet(stays).category_id, std::nullopt);
  EXPECT_EQ(snippet(stays).scope, SnippetScope(ScopeEveryHost{}));
  // The categories at the top level do not push it down either.
  EXPECT_EQ(snippet(stays).sort_order, 0) << "the first at the top level";
}

}  // namespace
}  // namespace korvane::hosts
