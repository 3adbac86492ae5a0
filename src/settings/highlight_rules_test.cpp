/*
 * Exercises the rule pattern check, the compiled rule set and the rules editor, from the plain
 * functions up to a settings file on disk. The editor tests differ in where their saves go: one
 * passes them through a real store and reads the file back, the others catch them in a lambda to
 * see whether, and with what, the editor saved. Rows are addressed by id throughout, because
 * indexes shift as rows are removed or moved.
 */
#include "settings/highlight_rules.h"

#include <gtest/gtest.h>

#include "settings/store.h"
#include "testsupport/temp_dir.h"
#include "settings/testing/wait_for_saves.h"

namespace korvane::settings {
namespace {

TEST(HighlightRules, PatternCheck) {
  // Length is judged before syntax and counts characters, not bytes. The two repetition cases fail
  // differently: one large repeat of a Unicode class parses but is too costly to compile, while
  // nested repeats multiply to 1000 * 1000 * 1000 and are refused as syntax. Lookbehind is Invalid
  // because RE2 does not support it.
  struct Case {
    std::string pattern;
    PatternCheck expected;
  };
  const std::vector<Case> cases = {
      {"", PatternCheck::Valid},
      {R"(\b(?:ERROR|WARN)\b)", PatternCheck::Valid},
      {std::string(500, 'a'), PatternCheck::Valid},
      {std::string(501, 'a'), PatternCheck::TooLong},
      {std::string(499, 'a') + "\xc3\xa9", PatternCheck::Valid},  // 500 characters, 501 bytes
      {R"(\pL{1000})", PatternCheck::TooComplex},
      {"((a{1000}){1000}){1000}", PatternCheck::Invalid},
      {"(unclosed", PatternCheck::Invalid},
      {"a{2,1}", PatternCheck::Invalid},
      {"(?<=look)behind", PatternCheck::Invalid},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that a failing 500-character pattern does not flood the log.
    EXPECT_EQ(check_rule_pattern(c.pattern), c.expected) << c.pattern.substr(0, 40);
  }
  EXPECT_EQ(pattern_check_key(PatternCheck::TooComplex), "terminal.highlight.too_complex");
}

TEST(HighlightRules, CompiledOnlyWhereTheyApply) {
  // One usable rule, then one for each reason to have no matcher: disabled, empty, malformed, one
  // character over the limit.
  std::vector<HighlightRule> rules = {{true, R"(\d+)", "n", 0x111111, false},
                                      {false, "off", "", 0x222222, false},
                                      {true, "", "", 0x333333, false},
                                      {true, "(bad", "", 0x444444, false},
                                      {true, std::string(501, 'x'), "", 0x555555, false}};
  auto on = compile_highlight_rules(true, rules);
  // Skipped rules keep a null entry, so patterns[i] still belongs to rules[i]. The asserts stop
  // the test before the dereference below.
  ASSERT_EQ(on->patterns.size(), 5u);
  ASSERT_TRUE(on->patterns[0]);
  EXPECT_TRUE(re2::RE2::PartialMatch("port 22", *on->patterns[0]));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(on->patterns[i]) << i;
  auto off = compile_highlight_rules(false, rules);
  for (const auto& p : off->patterns) EXPECT_FALSE(p);
  EXPECT_TRUE(highlight_rules_unchanged(*on, true, rules));
  EXPECT_FALSE(highlight_rules_unchanged(*on, false, rules));
  // The note of a disabled rule has no effect on matching, yet it still counts as a change: the
  // comparison covers the whole rule.
  rules[1].note = "changed";
  EXPECT_FALSE(highlight_rules_unchanged(*on, true, rules));
}

TEST(HighlightRules, EditorEditsSaveThroughTheStore) {
  testsupport::TempDir dir;
  auto store = load_settings(dir.path() / "settings.json").store;
  int notified = 0;
  store->observe([&] { ++notified; });
  // The editor starts from its own single rule, not from the store's list, so the first edit
  // replaces whatever the store held.
  HighlightRulesEditor editor({{true, "a", "", 0xE14646, false}}, save_highlight_rules(store));
  auto added = editor.add_highlight_rule();
  // Exactly two rules, the editor's one and the new one: nothing of the store's earlier list is
  // merged in.
  ASSERT_EQ(store->record().terminal_highlight.rules.size(), 2u);
  EXPECT_EQ(store->record().terminal_highlight.rules[1], (HighlightRule{true, "", "", 0xE14646, false}));
  // A broken pattern is marked on its row but still saved, so half-typed text is not lost.
  editor.set_rule_pattern(added, "(broken");
  EXPECT_EQ(editor.rows()[1].check, PatternCheck::Invalid);
  EXPECT_EQ(store->record().terminal_highlight.rules[1].pattern, "(broken");
  editor.set_rule_notify(added, true);
  editor.set_rule_color(added, std::uint32_t{0x00FF00});
  EXPECT_EQ(store->record().terminal_highlight.rules[1].color, 0x00FF00u);
  int before = notified;
  editor.set_rule_enabled(999, false);  // no such row: nothing at all
  editor.remove_highlight_rule(999);    // saves the list unchanged: nothing written
  EXPECT_EQ(notified, before);
  // Removing the first row shifts the added one to index 0; its id still finds it.
  editor.remove_highlight_rule(editor.rows()[0].id);
  editor.remove_highlight_rule(added);
  EXPECT_TRUE(store->record().terminal_highlight.rules.empty());
  // The file is written apart from the edit, so reading it before the wait could see an older
  // list.
  settings::testing::wait_for_saves(*store);
  auto reread = load_settings(dir.path() / "settings.json");
  EXPECT_TRUE(reread.store->record().terminal_highlight.rules.empty()) << "built-ins do not come back";
}

std::vector<std::string> patterns_of(const HighlightRulesEditor& editor) {
  std::vector<std::string> out;
  for (const auto& row : editor.rows()) out.push_back(row.rule.pattern);
  return out;
}

TEST(HighlightRules, MoveLandsAtTheTargetsFormerIndex) {
  struct Case {
    std::size_t from, onto;
    std::vector<std::string> expected;
  };
  // Traced for 0 onto 2: taking "1" out leaves 2, 3, and inserting at index 2 gives 2, 3, 1. For 2
  // onto 0, taking "3" out leaves 1, 2, and index 0 gives 3, 1, 2.
  const std::vector<Case> cases = {
      {0, 2, {"2", "3", "1"}},
      {2, 0, {"3", "1", "2"}},
      {1, 2, {"1", "3", "2"}},
      {1, 1, {"1", "2", "3"}},  // onto itself: nothing
  };
  for (const auto& c : cases) {
    std::vector<std::vector<HighlightRule>> saved;
    HighlightRulesEditor editor({{true, "1", "", 1, false}, {true, "2", "", 2, false}, {true, "3", "", 3, false}},
                                [&](const std::vector<HighlightRule>& rules) { saved.push_back(rules); });
    // Ids are copied before the move, since afterwards the row indexes name other rules.
    const auto ids = std::vector{editor.rows()[0].id, editor.rows()[1].id, editor.rows()[2].id};
    const bool moved = editor.move_rule(ids[c.from], ids[c.onto]);
    EXPECT_EQ(patterns_of(editor), c.expected) << c.from << " onto " << c.onto;
    // The return value and the save agree: true exactly when a list was saved.
    EXPECT_EQ(moved, !saved.empty());
    EXPECT_EQ(editor.index_of(ids[c.from]).has_value(), true) << "the moved row keeps its id";
  }
  HighlightRulesEditor editor({{true, "1", "", 1, false}}, [](const auto&) { FAIL() << "nothing to save"; });
  EXPECT_FALSE(editor.move_rule(editor.rows()[0].id, 12345));
}

TEST(HighlightRules, SyncRebuildsOnlyWhenTheStoredRulesDiffer) {
  const std::vector<HighlightRule> rules = {{true, "a", "", 1, false}, {true, "b", "n", 2, true}};
  HighlightRulesEditor editor(rules, [](const auto&) {});
  const auto first_id = editor.rows()[0].id;
  EXPECT_FALSE(editor.sync_rows_from_settings(rules));
  EXPECT_EQ(editor.rows()[0].id, first_id);
  auto changed = rules;
  // A difference in a single flag is enough to rebuild, and then the untouched first row gets a
  // new id too.
  changed[1].notify = false;
  EXPECT_TRUE(editor.sync_rows_from_settings(changed));
  ASSERT_EQ(editor.rows().size(), 2u);
  EXPECT_NE(editor.rows()[0].id, first_id) << "rebuilt rows take new ids";
  EXPECT_FALSE(editor.rows()[1].rule.notify);
  EXPECT_TRUE(editor.sync_rows_from_settings({}));
  EXPECT_TRUE(editor.rows().empty());
}

TEST(HighlightRules, PickedColourStoresRgbOnly) {
  std::uint32_t stored = 0;
  HighlightRulesEditor editor({{true, "a", "", 1, false}},
                              [&](const std::vector<HighlightRule>& rules) { stored = rules[0].color; });
  // The top byte, the alpha of a Qt colour value, is dropped: 0xFF22913E is stored as 0x22913E.
  editor.set_rule_color(editor.rows()[0].id, std::uint32_t{0xFF22913E});
  EXPECT_EQ(stored, 0x22913Eu);
}

}  // namespace
}  // namespace korvane::settings
