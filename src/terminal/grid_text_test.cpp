/*
 * Tests how text is read off the terminal grid and mapped back to cells: joined wrapped lines,
 * highlight colours and links. Expected columns follow from the terminal width, with wide
 * characters taking two cells, and link ends are inclusive.
 */
#include <gtest/gtest.h>

#include "terminal/highlight.h"
#include "terminal/line_text.h"
#include "terminal/visible_rows.h"
#include "vt/testing/test_terminal.h"

namespace korvane::terminal {
namespace {

// Keeps patterns parallel to rules: an empty pattern or one that does not compile leaves a null at
// its index, so later rules keep their own colour.
settings::CompiledHighlightRules rules_of(std::vector<std::pair<std::string, std::uint32_t>> list,
                                          bool notify = false) {
  settings::CompiledHighlightRules r;
  r.enabled = true;
  for (auto& [pattern, color] : list) {
    settings::HighlightRule rule;
    rule.pattern = pattern;
    rule.color = color;
    rule.notify = notify;
    r.rules.push_back(rule);
    auto re = std::make_shared<re2::RE2>(pattern);
    r.patterns.push_back(re->ok() && !pattern.empty() ? re : nullptr);
  }
  return r;
}

TEST(LineText, WrappedRowsJoinHiddenCellsAreSpacesTrailingSpacesGo) {
  vt::testing::Vt v(4, 3);
  // Row 0 holds a, b, the hidden c and d; the wide character starts row 1 and puts x in column 2.
  // The map has one entry per character, not per byte: 6 entries for 8 bytes of text.
  v.feed("ab\x1b[8mc\x1b[0md日x  ");
  auto lt = logical_line_text(v.term, 0, 1);
  EXPECT_EQ(lt.text, "ab d日x");
  ASSERT_EQ(lt.map.size(), 6u);
  EXPECT_EQ(lt.map[4].line, 1);
  EXPECT_EQ(lt.map[4].column, 0);
  EXPECT_TRUE(lt.map[4].wide);
  EXPECT_EQ(lt.map[5].column, 2);
  EXPECT_EQ(cursor_line_text(v.term), "ab d日x");
}

TEST(FindHighlightMatches, EarlierRulesWinByteByByte) {
  using S = std::vector<HighlightSpan>;
  struct Case {
    std::vector<std::pair<std::string, std::uint32_t>> rules;
    std::string text;
    S spans;
  };
  // In the first case "bcd" takes bytes 1 to 3 out of the longer match, leaving three spans. Two
  // adjoining matches of "a" merge into one. "x*" matches only emptily here and marks nothing, and
  // the broken "(" does not stop the rule after it.
  const Case cases[] = {
      {{{"bcd", 0xff0000}, {"abcdef", 0x0000ff}}, "abcdef", S{{0, 1, 0xff}, {1, 4, 0xff0000}, {4, 6, 0xff}}},
      {{{"a", 1}}, "aab", S{{0, 2, 1}}},
      {{{"a", 1}, {"b", 2}}, "ab", S{{0, 1, 1}, {1, 2, 2}}},
      {{{"x*", 1}}, "abc", S{}},
      {{{"(", 1}, {"c", 3}}, "abc", S{{2, 3, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_highlight_matches(rules_of(c.rules), c.text), c.spans) << c.text;
  auto off = rules_of({{"a", 1}});
  // The rule itself stays in the list; without a pattern it must colour nothing.
  off.patterns[0] = nullptr;
  EXPECT_TRUE(find_highlight_matches(off, "aaa").empty());
}

TEST(VisibleHighlightColors, AWrappedWordColoursBothRowsNotOnTheAlternateScreen) {
  vt::testing::Vt v(6, 3);
  // In 6 columns ERROR splits into "ER" at columns 4 and 5 and "ROR" on the next row. On the third
  // row x follows a wide character and so sits in column 2.
  v.feed("abcdERROR\r\n日x");
  auto rules = rules_of({{"ERROR", 0xe14646}, {"x", 0x00ff00}});
  auto marks = visible_highlight_colors(v.term, rules);
  ASSERT_EQ(marks.size(), 18u);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(marks[std::size_t(c)]);
  for (int c = 4; c < 6; ++c) EXPECT_EQ(marks[std::size_t(c)], 0xe14646u);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(marks[6 + std::size_t(c)], 0xe14646u);
  EXPECT_EQ(marks[12 + 2], 0x00ff00u);
  // Switches to the alternate screen, where even a matching word gives an empty result.
  v.feed("\x1b[?1049hERROR");
  EXPECT_TRUE(visible_highlight_colors(v.term, rules).empty());
}

TEST(FindTerminalLinks, SentencePunctuationIsTrimmed) {
  struct Case {
    std::string text;
    std::optional<std::string> url;
    int end_column;
  };
  // A closing bracket is trimmed only when it has no partner inside the link: "Foo_(bar)" keeps
  // its own and loses the outer one. In the first case the link takes 14 columns from column 4, so
  // it ends at 17. A bare scheme is no link.
  const Case cases[] = {
      {"see https://a.io/x.", "https://a.io/x", 17},
      {"(https://w.org/wiki/Foo_(bar))", "https://w.org/wiki/Foo_(bar)", 28},
      {"https://a.io/p),.", "https://a.io/p", 13},
      {"https://", std::nullopt, 0},
      {"HTTPS://CAPS.IO/A", "HTTPS://CAPS.IO/A", 16},
      {"'https://q.io/?a=1'", "https://q.io/?a=1", 17},
  };
  LinkSearch search;
  for (const auto& c : cases) {
    vt::testing::Vt v(40, 2);
    v.feed(c.text);
    auto links = find_terminal_links(v.term, search.search().all_matches(v.term));
    if (!c.url) {
      EXPECT_TRUE(links.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(links.size(), 1u) << c.text;
    EXPECT_EQ(links[0].url, *c.url);
    EXPECT_EQ(links[0].end, (vt::Point{0, c.end_column})) << c.text;
  }
}

TEST(FindTerminalLinks, TrimmingAcrossARowStartEndsOnTheRowAbove) {
  vt::testing::Vt v(10, 3);
  // Eleven characters in 10 columns: removing the stop at row 1, column 0 must move the end back
  // to the last column of row 0.
  v.feed("https://ab.");  // the full stop wraps onto row 1
  LinkSearch search;
  auto links = find_terminal_links(v.term, search.search().all_matches(v.term));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].url, "https://ab");
  EXPECT_EQ(links[0].end, (vt::Point{0, 9}));
}

}  // namespace
}  // namespace korvane::terminal
