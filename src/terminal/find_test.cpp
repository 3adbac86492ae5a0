/*
 * Tests find by feeding bytes to a small test terminal, running or stepping a search and checking
 * the resulting state. The expected lines follow from screen height and line feeds: once the
 * cursor is on the bottom row, each further feed pushes a row into the scrollback and lowers the
 * line of all text by one.
 */
#include "terminal/find.h"

#include <gtest/gtest.h>

#include "vt/testing/test_terminal.h"

namespace korvane::terminal {
namespace {

struct FindFixture {
  explicit FindFixture(int cols = 20, int rows = 10, std::size_t scrollback = 10'000)
      : v(cols, rows, [&] {
          vt::Config c;
          c.scrollback_lines = scrollback;
          return c;
        }()) {}
  vt::testing::Vt v;
  FindState state;
};

TEST(FindQuery, LiteralAndCaseRules) {
  struct Case {
    std::string query;
    std::string text;
    std::size_t count;
  };
  // The dot in "a.b" must not match "axb", and "Ä" must switch on case sensitivity although it is
  // not ASCII.
  const Case cases[] = {
      {"a.b", "a.b axb a.b", 2},
      {"(", "f(x) (", 2},
      {"error", "ERROR Error error", 3},
      {"Error", "ERROR Error error", 1},
      {"", "anything", 0},
      {"Ä", "ä Ä", 1},
      {"$[x]", "$[x] x", 1},
  };
  for (const auto& c : cases) {
    FindFixture f(40, 3);
    f.v.feed(c.text);
    run_find(f.state, c.query, f.v.term);
    EXPECT_EQ(f.state.match_count, c.count) << c.query;
    EXPECT_EQ(f.state.current.has_value(), c.count > 0) << c.query;
  }
}

TEST(FindQuery, FirstMatchInViewIsCurrentAndNothingScrolls) {
  FindFixture f;
  // The hits are on rows 3 and 7, both inside the 10-row view.
  f.v.feed("\r\n\r\n\r\nhit\r\n\r\n\r\n\r\nhit");
  run_find(f.state, "hit", f.v.term);
  ASSERT_TRUE(f.state.current);
  EXPECT_EQ(f.state.current->start, (vt::Point{3, 0}));
  EXPECT_EQ(f.state.current_index, 0u);
  EXPECT_EQ(f.v.term.display_offset(), 0);
}

TEST(FindQuery, MatchesAboveTheViewScrollTheLowestToTheTop) {
  FindFixture f(20, 5);
  f.v.feed("hit one\r\nhit two\r\n");
  // The text takes 13 rows with the cursor's, so 8 are pushed from a 5-row screen. The hits end at
  // lines -8 and -7, and the lower one is chosen with offset 7.
  for (int i = 0; i < 10; ++i) f.v.feed("filler\r\n");
  run_find(f.state, "hit", f.v.term);
  ASSERT_TRUE(f.state.current);
  EXPECT_EQ(f.state.current_index, 1u);
  EXPECT_EQ(f.v.term.display_offset(), -f.state.current->start.line);
}

TEST(FindStep, WrapsBothWaysAndKeepsASingleMatch) {
  FindFixture f;
  f.v.feed("a x\r\nb x\r\nc x");
  run_find(f.state, "x", f.v.term);
  EXPECT_EQ(f.state.current_index, 0u);
  step_find(f.state, true, f.v.term);
  step_find(f.state, true, f.v.term);
  EXPECT_EQ(f.state.current_index, 2u);
  step_find(f.state, true, f.v.term);
  EXPECT_EQ(f.state.current_index, 0u);
  step_find(f.state, false, f.v.term);
  EXPECT_EQ(f.state.current_index, 2u);

  // With one match both directions wrap onto index 0 itself.
  FindFixture one;
  one.v.feed("only once");
  run_find(one.state, "once", one.v.term);
  step_find(one.state, true, one.v.term);
  EXPECT_EQ(one.state.current_index, 0u);
  step_find(one.state, false, one.v.term);
  EXPECT_EQ(one.state.current_index, 0u);
}

TEST(FindStep, CurrentMatchFollowsRowsPushedIntoTheScrollback) {
  FindFixture f(20, 4);
  f.v.feed("m1\r\nm2\r\nm3");
  run_find(f.state, "m", f.v.term);
  step_find(f.state, true, f.v.term);  // m2, line 1
  EXPECT_EQ(f.state.current->start, (vt::Point{1, 0}));
  // The cursor is on row 2 of 4, so the first feed only reaches the bottom row and the other three
  // scroll.
  f.v.feed("\r\n\r\n\r\n\r\n");  // three rows go into the scrollback
  step_find(f.state, true, f.v.term);
  ASSERT_TRUE(f.state.current);
  EXPECT_EQ(f.state.current->start, (vt::Point{-1, 0}));  // m3, after m2 now at line -2
}

TEST(FindStep, AFullScrollbackStillMovesTheMatchWithItsText) {
  FindFixture f(20, 3, 5);
  for (int i = 0; i < 8; ++i) f.v.feed("line " + std::to_string(i) + "\r\n");
  f.v.feed("target\r\nz");
  run_find(f.state, "target", f.v.term);
  ASSERT_TRUE(f.state.current);
  const int before = f.state.current->start.line;
  ASSERT_EQ(f.v.term.history_size(), 5);
  f.v.feed("\r\nmore\r\nmore");  // the scrollback stays at 5 rows; the oldest ones drop
  revalidate_find_match(f.state, f.v.term);
  ASSERT_TRUE(f.state.current);
  EXPECT_EQ(f.state.current->start.line, before - 2);
}

TEST(FindStep, OverwrittenMatchIsDroppedAndNextStartsFromTheView) {
  FindFixture f;
  f.v.feed("abc\r\nabc");
  run_find(f.state, "abc", f.v.term);
  f.v.feed("\x1b[1;1Hxyz");
  step_find(f.state, true, f.v.term);
  ASSERT_TRUE(f.state.current);
  EXPECT_EQ(f.state.current->start, (vt::Point{1, 0}));
  EXPECT_EQ(f.state.match_count, 1u);
}

}  // namespace
}  // namespace korvane::terminal
