/*
 * Checks resizing from the outside: each test feeds output to a small terminal, resizes it and
 * reads back rows, cursor, cell attributes or selection. Main-screen text must be re-wrapped,
 * while the alternate screen is cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "vt/testing/test_terminal.h"
#include "vt/terminal.h"

namespace korvane::vt {
namespace {

using testing::Vt;

// All rows, scrollback included, joined by '|'.
std::string all_rows(const Vt& vt) {
  std::string s;
  for (int l = vt.term.topmost_line(); l <= vt.term.bottommost_line(); ++l) {
    // A separator goes before every row but the first, so "a|b|" means three rows with the last
    // one blank.
    if (l != vt.term.topmost_line()) s += '|';
    s += vt.row(l);
  }
  return s;
}

TEST(Reflow, MainScreenRewrapsToTheNewWidth) {
  struct Case {
    const char* name;
    int cols, rows;
    std::string in;
    int new_cols, new_rows;
    std::string rows_after;  // scrollback and screen
    int cursor_line, cursor_col;
  } cases[] = {
      {"narrower wraps", 10, 3, "abcdefgh\r\nxy", 4, 3, "abcd|efgh|xy", 2, 2},
      {"wider joins", 4, 4, "abcdefgh\r\nxy", 10, 4, "abcdefgh|xy||", 1, 2},
      {"round trip", 8, 3, "0123456789ABCDEF\r\nz", 5, 3, "01234|56789|ABCDE|F|z", 2, 1},
      {"wide char moves whole", 6, 2, "abcd\u4e2d", 5, 2, "abcd|\u4e2d", 1, 2},
      {"wide char comes back", 5, 3, "abcd\u4e2d", 6, 3, "abcd\u4e2d||", 0, 5},
      {"cursor in the middle", 10, 2, "abcdefghij\x1b[1;3H", 5, 2, "abcde|fghij", 0, 2},
      {"fewer rows keep the cursor", 5, 4, "1\r\n2\r\n3\r\n4", 5, 2, "1|2|3|4", 1, 1},
      {"more rows pull from scrollback", 5, 2, "1\r\n2\r\n3\r\n4", 5, 4, "1|2|3|4", 3, 1},
      {"blank rows below stay below", 5, 4, "a\r\nb", 5, 3, "a|b|", 1, 1},
      {"pending wrap", 4, 2, "abcd", 2, 3, "ab|cd|", 1, 1},
  };
  for (const auto& c : cases) {
    Vt vt(c.cols, c.rows);
    vt.feed(c.in);
    vt.term.resize(c.new_cols, c.new_rows);
    EXPECT_EQ(all_rows(vt), c.rows_after) << c.name;
    EXPECT_EQ(vt.term.cursor().point.line, c.cursor_line) << c.name;
    EXPECT_EQ(vt.term.cursor().point.column, c.cursor_col) << c.name;
    EXPECT_EQ(vt.term.columns(), c.new_cols);
    EXPECT_EQ(vt.term.screen_lines(), c.new_rows);
  }
}

TEST(Reflow, AttributesCombiningMarksAndLinksTravelWithTheirCells) {
  Vt vt(6, 3);
  // The cut at 3 columns falls between the accented red c, which ends row 0, and the linked d,
  // which starts row 1.
  vt.feed("ab\x1b[31mc\u0301\x1b]8;;https://k.test\x1b\\d\x1b]8;;\x1b\\\x1b[0mef");
  vt.term.resize(3, 3);
  EXPECT_EQ(vt.row(0), "abc\u0301");
  EXPECT_EQ(vt.row(1), "def");
  EXPECT_EQ(vt.term.cell({0, 2}).fg, Color::named_color(1));
  EXPECT_EQ(vt.term.zero_width({0, 2}), U"\u0301");
  ASSERT_NE(vt.term.hyperlink_ref({1, 0}), nullptr);
  EXPECT_EQ(vt.term.hyperlink_ref({1, 0})->uri, "https://k.test");
  EXPECT_TRUE(vt.term.row_wrapped(0));
  EXPECT_FALSE(vt.term.row_wrapped(1));
}

TEST(Reflow, AlternateScreenIsCutNotRewrapped) {
  Vt vt(8, 3);
  // The main screen's 17 characters become "main", " lin", "e is", " lon" and "g" at 4 columns,
  // with the cursor after "g"; hence the row above it is checked at the end.
  vt.feed("main line is long\x1b[?1049h\x1b[Habcdefgh\r\n12");
  vt.term.resize(4, 3);
  EXPECT_EQ(vt.screen(), "abcd|12|");
  vt.feed("\x1b[?1049l");
  // The main screen was re-wrapped meanwhile.
  EXPECT_EQ(vt.row(vt.term.cursor().point.line - 1), " lon");
}

TEST(Reflow, SelectionDroppedWhenColumnsChangeAndKeptOtherwise) {
  Vt vt(10, 4);
  vt.feed("one\r\ntwo\r\nthree");
  vt.term.set_selection(Selection{SelectionKind::Simple, {{1, 0}, Side::Left}, {{1, 2}, Side::Right}});
  // Two lines cannot hold all three rows of text, so the selection has to stay with "two" while
  // rows move into scrollback.
  vt.term.resize(10, 2);
  EXPECT_EQ(vt.term.selection_to_string(), "two");
  vt.term.resize(12, 2);
  EXPECT_FALSE(vt.term.selection());
}

}  // namespace
}  // namespace korvane::vt
