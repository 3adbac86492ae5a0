/*
 * Checks colours as SGR parameters, then the two ways of reading a terminal back as text:
 * `capture_kept_output` with styles, `terminal_plain_text` without. Input is fed to a small test
 * terminal and the result compared exactly.
 */
#include "terminal/colors.h"

#include <gtest/gtest.h>

#include "terminal/kept_output.h"
#include "vt/testing/test_terminal.h"

namespace korvane::terminal {
namespace {

using vt::Color;

TEST(PushSgrColor, ParametersByKind) {
  struct Case {
    Color color;
    bool background;
    std::string out;
  };
  // The cursor and default colours have no SGR number here, so the string stays empty.
  const Case cases[] = {
      {Color::named_color(1), true, ";41"},
      {Color::named_color(15), false, ";97"},
      {Color::named_color(vt::named::kDimBlack + 2), false, ";32"},
      {Color::default_fg(), false, ""},
      {Color::named_color(vt::named::kCursor), true, ""},
      {Color::named_color(vt::named::kBrightForeground), false, ""},
      {Color::rgb(255, 128, 0), false, ";38;2;255;128;0"},
      {Color::indexed(200), true, ";48;5;200"},
  };
  for (const auto& c : cases) {
    std::string out;
    push_sgr_color(out, c.color, c.background);
    EXPECT_EQ(out, c.out);
  }
}

TEST(KeptOutput, StylesAsSgrAndRowsAsLines) {
  vt::testing::Vt v(10, 4);
  v.feed("\x1b[1;31mx\x1b[0m\r\n\r\nplain  ");
  EXPECT_EQ(capture_kept_output(v.term, 100),
            std::optional<std::string>("\x1b[0;1;31mx\x1b[0m\r\n\r\n\x1b[0mplain\x1b[0m\r\n"));
  // The limit counts from the last row with text; the empty row below it is not counted.
  EXPECT_EQ(capture_kept_output(v.term, 1), std::optional<std::string>("\x1b[0mplain\x1b[0m\r\n"));
  EXPECT_EQ(capture_kept_output(v.term, 0), std::optional<std::string>(""));
  vt::testing::Vt empty(10, 4);
  EXPECT_EQ(capture_kept_output(empty.term, 100), std::optional<std::string>(""));
  v.feed("\x1b[?1049h");
  // On the alternate screen there is no result at all, unlike the empty string for an empty
  // terminal.
  EXPECT_EQ(capture_kept_output(v.term, 100), std::nullopt);
}

TEST(KeptOutput, FedBackItRedrawsTheSameText) {
  vt::testing::Vt v(8, 3);
  v.feed("\x1b[4;44mab\x1b[0mcdefghij\r\nend");  // the first line wraps
  auto kept = capture_kept_output(v.term, 100);
  ASSERT_TRUE(kept);
  vt::testing::Vt again(8, 4);  // the last line ends in CR LF too
  again.feed(*kept);
  // Same width as the first terminal, so the ten characters wrap at the same place.
  EXPECT_EQ(again.row(0), "abcdefgh");
  EXPECT_EQ(again.row(1), "ij");
  EXPECT_EQ(again.row(2), "end");
  EXPECT_EQ(again.term.cell({0, 0}).bg, Color::named_color(4));
  EXPECT_TRUE(again.term.cell({0, 1}).flags & vt::flags::kUnderline);
}

TEST(PlainText, LastLinesFromTheStartOfTheirWrappedLine) {
  vt::testing::Vt v(5, 4);
  v.feed("one\r\nabcdefg\r\n\r\n");
  // "abcdefg" fills two rows of five but comes back whole, even with a limit of 0, and the blank
  // rows after it are dropped.
  EXPECT_EQ(terminal_plain_text(v.term, 0), "abcdefg");
  EXPECT_EQ(terminal_plain_text(v.term, 5), "one\nabcdefg");
  vt::testing::Vt empty(5, 4);
  EXPECT_EQ(terminal_plain_text(empty.term, 3), "");
}

}  // namespace
}  // namespace korvane::terminal
