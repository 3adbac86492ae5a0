/*
 * Sets selections on small terminals and checks the copied text and the covered cells. The first
 * test is a table over the four kinds, the second looks at wide characters and blocks, and the
 * third follows a selection through the scrollback until its line is dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "vt/testing/test_terminal.h"

namespace korvane::vt {
namespace {

using testing::Vt;

// Sets the selection on the terminal and copies through it, so the tests take the same path as a
// user's selection.
std::optional<std::string> select(Vt& vt, SelectionKind kind, Point a, Side sa, Point b, Side sb) {
  vt.term.set_selection(Selection{kind, {a, sa}, {b, sb}});
  return vt.term.selection_to_string();
}

TEST(Selection, TextByKind) {
  const std::string screen =
      "foo bar(baz)  \r\n"
      "ab  cd\r\n"
      "long wrapped line!\r\n"
      "x\ty\r\n"
      "a\u2502word\u4e2d\u6587z";
  struct Case {
    const char* name;
    SelectionKind kind;
    Point a;
    Side sa;
    Point b;
    Side sb;
    std::optional<std::string> want;
  } cases[] = {
      {"simple in a row", SelectionKind::Simple, {0, 0}, Side::Left, {0, 2}, Side::Right, "foo"},
      {"simple sides", SelectionKind::Simple, {0, 0}, Side::Right, {0, 3}, Side::Left, "oo"},
      {"simple empty", SelectionKind::Simple, {0, 3}, Side::Left, {0, 3}, Side::Left, std::nullopt},
      {"simple backwards", SelectionKind::Simple, {0, 6}, Side::Right, {0, 4}, Side::Left, "bar"},
      {"trailing spaces dropped", SelectionKind::Simple, {0, 8}, Side::Left, {1, 1}, Side::Right, "baz)\nab"},
      {"wrapped row continues", SelectionKind::Simple, {2, 5}, Side::Left, {3, 3}, Side::Right, "wrapped line!"},
      {"tab copied alone", SelectionKind::Simple, {4, 0}, Side::Left, {4, 9}, Side::Right, "x\ty"},
      {"wide char whole", SelectionKind::Simple, {5, 7}, Side::Left, {5, 7}, Side::Right, "\u4e2d"},
      {"block", SelectionKind::Block, {0, 0}, Side::Left, {1, 3}, Side::Right, "foo\nab"},
      {"semantic word", SelectionKind::Semantic, {0, 9}, Side::Left, {0, 9}, Side::Left, "baz"},
      {"semantic stops at box line",
       SelectionKind::Semantic,
       {5, 3},
       Side::Left,
       {5, 3},
       Side::Left,
       "word\u4e2d\u6587z"},
      {"semantic across wrap", SelectionKind::Semantic, {3, 1}, Side::Left, {3, 1}, Side::Left, "line!"},
      {"lines", SelectionKind::Lines, {1, 4}, Side::Left, {1, 4}, Side::Left, "ab  cd\n"},
      {"lines of a wrapped line", SelectionKind::Lines, {3, 0}, Side::Left, {3, 0}, Side::Left, "long wrapped line!\n"},
  };
  for (const auto& c : cases) {
    Vt vt(14, 8);
    vt.feed(screen);
    // The table relies on this wrap: at 14 columns "long wrapped line!" breaks after the l,
    // leaving "ine!" on row 3 and moving the tab row to 4.
    ASSERT_TRUE(vt.term.row_wrapped(2));
    EXPECT_EQ(select(vt, c.kind, c.a, c.sa, c.b, c.sb), c.want) << c.name;
  }
}

TEST(Selection, WideCharacterHalvesAndRangeQueries) {
  Vt vt(10, 2);
  vt.feed("a\u4e2db");
  // Column 2 is the second half of the wide character, so the start must move back to column 1.
  vt.term.set_selection(Selection{SelectionKind::Simple, {{0, 2}, Side::Left}, {{0, 2}, Side::Right}});
  auto r = vt.term.selection_range();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->start, (Point{0, 1}));
  EXPECT_EQ(r->end, (Point{0, 2}));
  EXPECT_TRUE(r->contains({0, 1}));
  EXPECT_FALSE(r->contains({0, 3}));
  // The block's corners run from upper right to lower left. Column 3 is left out by its left side
  // and column 1 by its right side, so just column 2 is covered on both rows.
  vt.term.set_selection(Selection{SelectionKind::Block, {{0, 3}, Side::Left}, {{1, 1}, Side::Right}});
  r = vt.term.selection_range();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_block);
  EXPECT_TRUE(r->contains({1, 2}));
  EXPECT_FALSE(r->contains({1, 4}));
}

TEST(Selection, MovesWithOutputIntoTheScrollbackAndLeavesWithIt) {
  Config config;
  config.scrollback_lines = 3;
  Vt vt(10, 2, config);
  vt.feed("keep\r\n");
  vt.term.set_selection(Selection{SelectionKind::Simple, {{0, 0}, Side::Left}, {{0, 3}, Side::Right}});
  vt.feed("x\r\n");
  EXPECT_EQ(vt.term.selection()->anchor.point.line, -1);
  EXPECT_EQ(vt.term.selection_to_string(), "keep");
  // With three lines of scrollback, "keep" moves from -1 to -2 and -3 on the first two line feeds.
  // The third takes it to -4, above the oldest line, and the selection is dropped.
  vt.feed("1\r\n2\r\n3\r\n4\r\n");
  EXPECT_FALSE(vt.term.selection());
}

}  // namespace
}  // namespace korvane::vt
