#include "settings/highlight_rules.h"

#include <gtest/gtest.h>

#include "settings/store.h"
#include "testsupport/temp_dir.h"

namespace korvane::settings {
namespace {

TEST(HighlightRules, PatternCheck) {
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
    EXPECT_EQ(check_rule_pattern(c.pattern), c.expected) << c.pattern.substr(0, 40);
  }
  EXPECT_EQ(pattern_check_key(PatternCheck::TooComplex), "terminal.highlight.too_complex");
}

TEST(HighlightRules, CompiledOnlyWhereTheyApply) {
  std::vector<HighlightRule> rules = {{true, R"(\d+)", "n", 0x111111, false},
                                      {false, "off", "", 0x222222, false},
                                      {true, "", "", 0x333333, false},
                                      {true, "(bad", "", 0x444444, false},
                                      {true, std::string(501, 'x'), "", 0x555555, false}};
  auto on = compile_highlight_rules(true, rules);
  ASSERT_EQ(on->patterns.size(), 5u);
  ASSERT_TRUE(on->patterns[0]);
  EXPECT_TRUE(re2::RE2::PartialMatch("port 22", *on->patterns[0]));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(on->patterns[i]) << i;
  auto off = compile_highlight_rules(false, rules);
  for (const auto& p : off->patterns) EXPECT_FALSE(p);
  EXPECT_TRUE(highlight_rules_unchanged(*on, true, rules));
  EXPECT_FALSE(highlight_rules_unchanged(*on, false, rules));
  rules[1].note = "changed";
  EXPECT_FALSE(highlight_rules_unchanged(*on, true, rules));
}

TEST(HighlightRules, EditorEditsSaveThroughTheStore) {
  testsupport::TempDir dir;
  auto store = load_settings(dir.path() / "settings.json").store;
  int notified = 0;
  store->observe([&] { ++notified; });
  HighlightRulesEditor editor({{true, "a", "", 0xE14646, false}}, save_highlight_rules(store));
  auto added = editor.add_highlight_rule();
  ASSERT_EQ(store->record().terminal_highlight.rules.size(), 2u);
  EXPECT_EQ(store->record().terminal_highlight.rules[1], (HighlightRule{true, "", "", 0xE14646, false}));
  editor.set_rule_pattern(added, "(broken");
  EXPECT_EQ(editor.rows()[1].check, PatternCheck::Invalid);
  EXPECT_EQ(store->record().terminal_highlight.rules[1].pattern, "(broken");
  editor.set_rule_notify(added, true);
  editor.set_rule_color(added, "#00ff00");
  editor.set_rule_color(added, "green");
  EXPECT_EQ(store->record().terminal_highlight.rules[1].color, 0x00FF00u);
  int before = notified;
  editor.set_rule_enabled(999, false);  // no such row: nothing at all
  editor.remove_highlight_rule(999);    // saves the list unchanged: nothing written
  EXPECT_EQ(notified, before);
  editor.remove_highlight_rule(editor.rows()[0].id);
  editor.remove_highlight_rule(added);
  EXPECT_TRUE(store->record().terminal_highlight.rules.empty());
  store->wait_for_saves();
  auto reread = load_settings(dir.path() / "settings.json");
  EXPECT_TRUE(reread.store->record().terminal_highlight.rules.empty()) << "built-ins do not come back";
}

}  // namespace
}  // namespace korvane::settings
