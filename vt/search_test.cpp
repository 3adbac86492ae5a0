/*
 * Feeds text to a small terminal and checks which cells the regex search reports. One test runs a
 * table of patterns over a screen with wrapped rows, wide characters and combining marks; the
 * other covers the scrollback, windows and exact starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "vt/search.h"
#include "vt/testing/test_terminal.h"

namespace korvane::vt {
namespace {

using testing::Vt;

TEST(Search, MatchesMapBackToCells) {
  // Row 1 wraps into row 2; row 3 ends without wrapping.
  const std::string screen =
      "a.b axb\r\n"
      "0123456789URLhere\r\n"
      "end of li\r\nne \u4e2d\u6587 caf\u00e9\r\n"
      "e\u0301x";
  struct Case {
    const char* pattern;
    bool icase;
    std::vector<Match> want;
  } cases[] = {
      {"a\\.b", false, {{{0, 0}, {0, 2}}}},
      {"a.b", false, {{{0, 0}, {0, 2}}, {{0, 4}, {0, 6}}}},
      {"9URL", false, {{{1, 9}, {2, 2}}}},  // over the wrap
      {"lihere", false, {}},
      {"line", false, {}},  // never over an unwrapped row end
      {"urlHERE", true, {{{2, 0}, {2, 6}}}},
      {"urlHERE", false, {}},
      {"\u4e2d\u6587 c", false, {{{4, 3}, {4, 8}}}},  // wide cells count once
      {"caf\u00e9", false, {{{4, 8}, {5, 1}}}},
      {"e\u0301x", false, {{{6, 0}, {6, 1}}}},
      {"x*", false, {{{0, 5}, {0, 5}}, {{6, 1}, {6, 1}}}},  // empty matches mark nothing
  };
  for (const auto& c : cases) {
    // At ten columns "0123456789URLhere" breaks after the 9, so URL starts at row 2, column 0, and
    // the later rows are numbered one higher.
    Vt vt(10, 7);
    vt.feed(screen);
    auto s = RegexSearch::compile(c.pattern, c.icase);
    ASSERT_TRUE(s) << c.pattern;
    EXPECT_EQ(s->all_matches(vt.term), c.want) << c.pattern;
  }
}

TEST(Search, ScrollbackWindowsAndExactMatch) {
  Vt vt(10, 3);
  // Five lines on a three-line screen push two into the scrollback, which puts the first "find me"
  // on line -2.
  vt.feed("find me\r\nother\r\nfind me\r\nx\r\ny");
  auto s = RegexSearch::compile("find", false);
  ASSERT_TRUE(s);
  auto all = s->all_matches(vt.term);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].start, (Point{-2, 0}));
  EXPECT_EQ(all[1].start, (Point{0, 0}));
  // Only matches that start inside the window.
  auto window = s->matches(vt.term, {-1, 0}, {2, 9});
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(window[0].start, (Point{0, 0}));
  EXPECT_EQ(s->match_at(vt.term, {-2, 0}), (Match{{-2, 0}, {-2, 3}}));
  // Column 1 lies inside a match, but the text from there, "ind me", does not itself match.
  EXPECT_FALSE(s->match_at(vt.term, {-2, 1}));
  EXPECT_FALSE(RegexSearch::compile("(", false));
}

}  // namespace
}  // namespace korvane::vt
