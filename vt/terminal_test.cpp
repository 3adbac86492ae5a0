/*
 * Drives the terminal with raw bytes, as a program on the other side would, and checks what comes
 * out: screen text, cells, mode bits, replies, listener events and per-line damage. Input goes
 * through feed on a Vt, which gives access to the terminal as term, to the byte processor as proc
 * and to the recorded events as listener. Most tests walk a table of cases with a fresh Vt for
 * each, so modes, margins and colours set by one case cannot reach the next. Tests that feed one
 * terminal several times depend on the order of their steps, because each step starts from the
 * state the last one left.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vt/testing/cursor_style_equal.h"
#include "vt/testing/rgb_equal.h"
#include "vt/testing/terminal_watch.h"
#include "vt/testing/test_terminal.h"

namespace korvane::vt {
namespace {

using testing::Vt;

// A cursor saved with a pending wrap in the last column must not wrap early once
// widening has put it away from the edge.
TEST(Terminal, SavedPendingWrapDoesNotSurviveWidening) {
  // Ten digits fill the row and leave the cursor in the last column with the wrap still to come,
  // and that state is saved. After widening to 14 columns, the restored cursor stands on column 9
  // with room to its right, so x replaces the 9 there. Had the wrap been kept, x would have
  // started the second row.
  Vt vt(10, 4);
  // The literal is split after \x1b because a hex escape in C++ takes in as many hex digits as
  // follow. Written in one piece, \x1b7 would be a single, different character. The same split is
  // needed wherever 7, 8, c or another hex digit comes straight after the escape.
  vt.feed(
      "0123456789\x1b"
      "7");
  vt.term.resize(14, 4);
  vt.feed(
      "\x1b"
      "8x");
  EXPECT_EQ(vt.screen(), "012345678x|||");
}

// Several cases turn on the pending wrap. After ten digits the cursor still counts as being in
// column 10, so a carriage return stays on the same row and X replaces the 0, while a backspace
// goes to column 9 and X replaces the 8, giving 01234567X9.
TEST(Terminal, ScreenOperations) {
  // The protection cases mix protected and plain cells on one row. In the one erasing to the left,
  // a, b and d are plain, c is protected and the cursor is on column 4. The erase covers columns 1
  // to 4 including the cursor's own, so a, b and d go, c stays, and e lies out of reach: "  c e".
  struct Case {
    const char* name;
    std::string in;
    // Blanks at the end of a row are dropped from the text and blanks before a character are kept,
    // so an empty row shows as nothing between two bars. A wide character takes two columns but
    // appears once.
    std::string screen;  // rows of a 10 x 4 terminal joined by '|'
  } cases[] = {
      {"cup and erase line", "abcdefghij\x1b[1;4H\x1b[K", "abc|||"},
      {"erase line left", "abcdef\x1b[1;3H\x1b[1K", "   def|||"},
      {"erase below", "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[J", "aaa|b||"},
      {"erase above", "aaa\r\nbbb\r\nccc\x1b[2;2H\x1b[1J", "|  b|ccc|"},
      {"insert chars", "abcdef\x1b[1;2H\x1b[2@", "a  bcdef|||"},
      {"delete chars", "abcdef\x1b[1;2H\x1b[2P", "adef|||"},
      {"erase chars", "abcdef\x1b[1;2H\x1b[2X", "a  def|||"},
      {"insert lines", "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[L", "1||2|3"},
      {"delete lines", "1\r\n2\r\n3\r\n4\x1b[2;1H\x1b[2M", "1|4||"},
      {"scroll region", "\x1b[2;3r\x1b[3;1Ha\nb\nc", "| b|  c|"},
      {"reverse index at top of region", "1\r\n2\r\n3\x1b[2;3r\x1b[2;1H\x1bM", "1||2|"},
      {"origin mode", "\x1b[2;3r\x1b[?6h\x1b[1;1Hx\x1b[9;1Hy", "|x|y|"},
      {"autowrap", "0123456789ab", "0123456789|ab||"},
      {"no autowrap", "\x1b[?7l0123456789ab", "012345678b|||"},
      {"pending wrap then CR", "0123456789\rX", "X123456789|||"},
      {"backspace from the pending wrap", "0123456789\bX", "01234567X9|||"},
      {"tab to the last column without stops", "\x1b[3g\tX\x1b[2IY", "         Y|||"},
      {"tab stops", "a\tb\x1b[3g\r\x1b[5C\x1bH\r\tc", "a    c  b|||"},
      {"back tab", "\x1b[1;10H\x1b[Zx", "        x|||"},
      {"dec graphics", "\x1b(0lqk\x1b(Bq", "\u250c\u2500\u2510q|||"},
      {"shift out to G1", "\x1b)0a\x0eq\x0fq", "a\u2500q|||"},
      {"repeat", "ab\x1b[3b", "abbbb|||"},
      {"insert mode", "abc\r\x1b[4hX\x1b[4lY", "XYbc|||"},
      {"insert mode pushes a wide char off", "123456789\r\x1b[4h\u4e2dx", "\u4e2dx1234567|||"},
      {"insert mode at the right edge", "\x1b[1;9H\u4e2d\x1b[1;10H\x1b[4h\u6587x", "|\u6587x||"},
      {"wide char wraps early", "123456789\u4e2d", "123456789|\u4e2d||"},
      {"wide char overwritten by half", "\u4e2d\u6587\x1b[1;2Hx", " x\u6587|||"},
      {"combining mark joins its cell", "e\u0301x", "e\u0301x|||"},
      {"emoji is wide", "\U0001F600x", "\U0001F600x|||"},
      {"cursor motion clamps", "\x1b[99;99Hx\x1b[99Ay", "         y|||         x"},
      {"vpa hpa", "\x1b[3d\x1b[5`z", "||    z|"},
      {"decaln", "\x1b#8", "EEEEEEEEEE|EEEEEEEEEE|EEEEEEEEEE|EEEEEEEEEE"},
      {"full reset",
       "abc\x1b"
       "c",
       "|||"},
      {"save and restore cursor",
       "\x1b[2;2H\x1b"
       "7\x1b[4;4H\x1b"
       "8x",
       "| x||"},
      {"linefeed new line mode", "\x1b[20ha\nb", "a|b||"},
      {"leaving 1047 keeps the cursor where it is", "main\x1b[?1047halt\x1b[?1047lX", "main   X|||"},
      {"leaving 47 keeps the cursor where it is", "main\x1b[?47h\x1b[3;2Halt\x1b[?47lX", "main||    X|"},
      {"leaving 1049 restores the cursor", "main\x1b[?1049halt\x1b[?1049lX", "mainX|||"},
      {"column mode set clears and homes", "abc\r\ndef\x1b[?3hX", "X|||"},
      {"column mode reset clears and homes", "abc\r\ndef\x1b[?3lX", "X|||"},
      // Selective erase (DECSED, DECSEL) keeps what DECSCA protected; the plain erases do not.
      {"protection: line", "\x1b[1\"qab\x1b[0\"qcd\x1b[1;1H\x1b[?K", "ab|||"},
      {"protection: line to the left", "ab\x1b[1\"qc\x1b[2\"qde\x1b[1;4H\x1b[?1K", "  c e|||"},
      {"protection: display", "\x1b[1\"qP\x1b[2\"qxx\r\n\x1b[1\"qQ\x1b[\"qyy\x1b[?2J", "P|Q||"},
      {"protection: display below", "xx\x1b[1\"qP\x1b[0\"q\r\nyy\x1b[1;1H\x1b[?J", "  P|||"},
      {"protection: wide character", "x\x1b[1\"q\u4e2d\x1b[0\"qy\x1b[?2K", " \u4e2d|||"},
      {"protection: SGR 0 keeps the protection", "\x1b[1\"q\x1b[0mab\x1b[1;1H\x1b[?K", "ab|||"},
      {"protection: saved with the cursor",
       "\x1b[1\"q\x1b"
       "7\x1b[0\"q\x1b"
       "8ab\x1b[1;1H\x1b[?K",
       "ab|||"},
      {"protection: soft reset drops it", "\x1b[1\"q\x1b[!pab\x1b[1;1H\x1b[?K", "|||"},
      {"protection: other values leave it", "\x1b[1\"q\x1b[7\"qab\x1b[1;1H\x1b[?K", "ab|||"},
      {"protection: erase line erases protected cells", "\x1b[1\"qab\x1b[1;1H\x1b[K", "|||"},
      {"protection: erase display erases protected cells", "\x1b[1\"qab\r\ncd\x1b[2J", "|||"},
  };
  // The checks do not stop the loop, so one run reports each failing case, and the name tells them
  // apart.
  for (const auto& c : cases) {
    Vt vt(10, 4);
    vt.feed(c.in);
    EXPECT_EQ(vt.screen(), c.screen) << c.name;
  }
}

// The fast paths for runs of text must give what one character at a time gives.
TEST(Terminal, SameScreenWholeOrByteByByte) {
  // In the first case the cursor starts left of margins 3 to 5. The two X's are outside them and
  // replace a and b, while the two Y's are inside and insert, pushing d and e off at column 5. The
  // f beyond the margin does not move, which leaves XXYYcf. A run must therefore change its
  // behaviour part way through, where it crosses the margin.
  struct Case {
    const char* name;
    std::string in;
    std::string screen;  // rows of a 10 x 3 terminal joined by '|'
  } cases[] = {
      {"insert run crossing into the left margin", "\x1b[?69habcdef\x1b[4h\x1b[3;5s\x1b[1;1HXXYY", "XXYYcf||"},
      {"insert run crossing the margins and wrapping", "\x1b[?69habcdefghij\x1b[4h\x1b[3;5s\x1b[1;1HXXYYZZ",
       "XXYYZfghij|  Z|"},
      {"insert run right of the margins", "\x1b[?69habcdefghij\x1b[4h\x1b[3;5s\x1b[1;7HXY", "abcdefXYij||"},
      {"C1 characters between others", "\u00e9\u009b\u00e9a\u0085b\u0080", "\u00e9\u00e9ab||"},
  };
  for (const auto& c : cases) {
    Vt whole(10, 3);
    whole.feed(c.in);
    EXPECT_EQ(whole.screen(), c.screen) << c.name;
    Vt bytes(10, 3);
    // One-byte chunks cut through escape sequences and through multi-byte UTF-8 characters, so the
    // parser has to carry its half-read state from one feed to the next.
    for (char b : c.in) bytes.feed(std::string_view(&b, 1));
    EXPECT_EQ(bytes.screen(), c.screen) << c.name << " (byte by byte)";
    // Equal text does not prove an equal cursor, since dropped trailing blanks would hide a
    // difference in column.
    EXPECT_EQ(bytes.term.cursor().point, whole.term.cursor().point) << c.name;
  }
  // Combining marks inside a run on a row wider than any run.
  const std::string marks = "\u00e9\u0301\u4e2d\u0308x\u00e9\u0302";
  Vt wide(200, 2);
  wide.feed(marks);
  EXPECT_EQ(wide.row(0), marks);
  // The marks take no column of their own: 1 for the first letter, 2 for the wide character, 1 for
  // x and 1 for the last letter put the cursor at column 5.
  EXPECT_EQ(wide.term.cursor().point, (Point{0, 5}));
}

TEST(Terminal, ColumnModeResetsTheMarginsAndKeepsTheWidth) {
  Vt vt(10, 4);
  // Both kinds of margin and a cursor away from home are set up first, so that the reset has
  // something to undo. Without them the two checks on margins and cursor would pass even if the
  // mode did nothing.
  vt.feed("\x1b[2;3r\x1b[?69h\x1b[3;6s\x1b[3;4H\x1b[?3h");
  // The fields are top, bottom, left and right, counted from 0 and inclusive, so this is the full
  // 10 x 4 screen.
  EXPECT_EQ(testing::margins(vt.term), (Margins{0, 3, 0, 9}));
  EXPECT_EQ(vt.term.cursor().point, (Point{0, 0}));
  EXPECT_EQ(vt.term.columns(), 10);
}

TEST(Terminal, LeftAndRightMargins) {
  // The forty cells hold forty different characters, so a cell that moved, stayed or was lost can
  // be told from the text alone. The last one fills the bottom right corner without a line end,
  // because a line feed there would scroll the screen.
  const std::string fill = "abcdefghij\r\nklmnopqrst\r\nuvwxyzABCD\r\nEFGHIJKLMN";
  // The mode has to be switched on before the margins are given: without it the same final s saves
  // the cursor, as a case below shows. Setting the margins also sends the cursor home, so most
  // cases place it again before they act.
  const std::string lr = fill + "\x1b[?69h\x1b[3;6s";  // margins at columns 3-6
  // In the first case 1234 fills columns 3 to 6 of the top row, and 56 goes on at column 3 of the
  // next, leaving g to j and k, l untouched. In the origin mode case, positions count from row 2,
  // column 3: 1;1 puts X on m, 9;9 is clamped to row 3, column 6 and puts Y on z, and column 2
  // puts Z on x.
  struct Case {
    const char* name;
    std::string in;
    std::string screen;  // rows of a 10 x 4 terminal joined by '|'
  } cases[] = {
      {"printing wraps at the right margin to the left one", lr + "\x1b[1;3H123456",
       "ab1234ghij|kl56opqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"printing beyond the right margin runs to the edge", lr + "\x1b[1;8HXYZW",
       "abcdefgXYZ|klWnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"insert mode inside the margins", lr + "\x1b[1;3H\x1b[4hXY", "abXYcdghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"wide char at the right margin wraps early", lr + "\x1b[1;6H\u4e2d",
       "abcdeghij|kl\u4e2dopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"linefeed at the bottom scrolls the rectangle", lr + "\x1b[4;3H\nX",
       "abmnopghij|klwxyzqrst|uvGHIJABCD|EFX   KLMN"},
      {"linefeed outside the margins does not scroll", lr + "\x1b[4;8H\nX",
       "abcdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKXMN"},
      {"scroll up", lr + "\x1b[2S", "abwxyzghij|klGHIJqrst|uv    ABCD|EF    KLMN"},
      {"scroll down", lr + "\x1b[T", "ab    ghij|klcdefqrst|uvmnopABCD|EFwxyzKLMN"},
      {"reverse index at the top", lr + "\x1b[1;4H\x1bM", "ab    ghij|klcdefqrst|uvmnopABCD|EFwxyzKLMN"},
      {"reverse index outside the margins", lr + "\x1b[1;1H\x1bM", "abcdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"insert line goes to the left margin", lr + "\x1b[2;4H\x1b[LX", "abcdefghij|klX   qrst|uvmnopABCD|EFwxyzKLMN"},
      {"insert line outside the margins", lr + "\x1b[2;8H\x1b[L", "abcdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"delete line", lr + "\x1b[2;4H\x1b[M", "abcdefghij|klwxyzqrst|uvGHIJABCD|EF    KLMN"},
      {"scroll region and margins", lr + "\x1b[2;3r\x1b[3;3H\n", "abcdefghij|klwxyzqrst|uv    ABCD|EFGHIJKLMN"},
      {"insert chars stop at the right margin", lr + "\x1b[1;4H\x1b[2@", "abc  dghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"delete chars stop at the right margin", lr + "\x1b[1;4H\x1b[P", "abcef ghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"insert chars outside the margins", lr + "\x1b[1;8H\x1b[2@", "abcdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"insert columns", lr + "\x1b[1;4H\x1b['}", "abc deghij|klm noqrst|uvw xyABCD|EFG HIKLMN"},
      {"delete columns", lr + "\x1b[1;4H\x1b[2'~", "abcf  ghij|klmp  qrst|uvwz  ABCD|EFGJ  KLMN"},
      {"carriage return to the left margin", lr + "\x1b[1;5H\rX", "abXdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"carriage return left of the margin", lr + "\x1b[1;2H\rX", "Xbcdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"backspace stops at the left margin", lr + "\x1b[1;3H\bX", "abXdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"forward stops at the right margin", lr + "\x1b[1;3H\x1b[9CX", "abcdeXghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"forward beyond the right margin", lr + "\x1b[1;8H\x1b[9CX", "abcdefghiX|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"back stops at the left margin", lr + "\x1b[1;5H\x1b[9DX", "abXdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"tab stops at the right margin", lr + "\x1b[1;3H\tX", "abcdeXghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"origin mode", lr + "\x1b[2;3r\x1b[?6h\x1b[1;1HX\x1b[9;9HY\x1b[2GZ",
       "abcdefghij|klXnopqrst|uvwZyYABCD|EFGHIJKLMN"},
      {"setting margins homes the cursor", lr + "X", "Xbcdefghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"left not below right is refused", lr + "\x1b[1;5H\x1b[5;5s\x1b[1;3H\x1b[2S",
       "abwxyzghij|klGHIJqrst|uv    ABCD|EF    KLMN"},
      {"without the mode the sequence saves the cursor", fill + "\x1b[1;5H\x1b[3;6s\x1b[1;1H\x1b[uX",
       "abcdXfghij|klmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"leaving the mode drops the margins", lr + "\x1b[?69l\x1b[1;9HXYZ",
       "abcdefghXY|Zlmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
      {"soft reset drops the margins", lr + "\x1b[!p\x1b[1;9HXYZ", "abcdefghXY|Zlmnopqrst|uvwxyzABCD|EFGHIJKLMN"},
  };
  for (const auto& c : cases) {
    Vt vt(10, 4);
    vt.feed(c.in);
    EXPECT_EQ(vt.screen(), c.screen) << c.name;
  }
  // A wrap inside the margins is no wrapped line; side entries move with their cells.
  Vt vt(10, 4);
  // The four digits fill columns 3 to 6 of the top row, so the accented e goes to row 1, column 2
  // counted from 0. That break belongs to the rectangle and not to the line, so row 0 must not be
  // marked as wrapped.
  vt.feed("\x1b[?69h\x1b[3;6s\x1b[1;3H1234e\u0301");
  EXPECT_FALSE(vt.term.row_wrapped(0));
  EXPECT_EQ(testing::margins(vt.term), (Margins{0, 3, 2, 5}));
  // Scrolling down by one moves the e from row 1 to row 2. Its combining mark is stored beside the
  // cell, so it has to move too and must not stay behind for the blank that takes its place.
  vt.feed("\x1b[T");
  EXPECT_EQ(vt.term.zero_width({2, 2}), U"\u0301");
  EXPECT_TRUE(vt.term.zero_width({1, 2}).empty());
  // A change of width returns the left and right margins to the full row, here columns 0 to 7.
  vt.term.resize(8, 4);
  EXPECT_EQ(testing::margins(vt.term), (Margins{0, 3, 0, 7}));
}

TEST(Terminal, GraphicRendition) {
  struct Case {
    // The parameters between the bracket and the final m. Semicolons separate attributes and
    // colons separate the parts of one attribute, so 4:3 is a curly underline, while 4;3 would be
    // underline and italic. An extended colour must take exactly its own values: in 38;2;1;2;3;1
    // the last 1 is left over and means bold.
    std::string sgr;
    Color fg;
    Color bg;
    // Compared for equality and not as a mask, so an attribute that should be off fails the case
    // as well.
    uint16_t flags;
  } cases[] = {
      {"1;2;3", Color::default_fg(), Color::default_bg(), flags::kBold | flags::kDim | flags::kItalic},
      {"4", Color::default_fg(), Color::default_bg(), flags::kUnderline},
      {"4:2", Color::default_fg(), Color::default_bg(), flags::kDoubleUnderline},
      {"4:3", Color::default_fg(), Color::default_bg(), flags::kUndercurl},
      {"4:4", Color::default_fg(), Color::default_bg(), flags::kDottedUnderline},
      {"4:5", Color::default_fg(), Color::default_bg(), flags::kDashedUnderline},
      {"4:3;4:0", Color::default_fg(), Color::default_bg(), 0},
      {"21", Color::default_fg(), Color::default_bg(), flags::kDoubleUnderline},
      {"7;8;9", Color::default_fg(), Color::default_bg(), flags::kInverse | flags::kHidden | flags::kStrikeout},
      {"1;22", Color::default_fg(), Color::default_bg(), 0},
      {"31;42", Color::named_color(1), Color::named_color(2), 0},
      {"91;102", Color::named_color(9), Color::named_color(10), 0},
      {"38;5;100;48;5;7", Color::indexed(100), Color::indexed(7), 0},
      {"38:5:100", Color::indexed(100), Color::default_bg(), 0},
      {"38;2;1;2;3;1", Color::rgb(1, 2, 3), Color::default_bg(), flags::kBold},
      {"38:2::1:2:3;48:2:4:5:6", Color::rgb(1, 2, 3), Color::rgb(4, 5, 6), 0},
      {"58:2::9:9:9;3", Color::default_fg(), Color::default_bg(), flags::kItalic},
      {"31;39;41;49", Color::default_fg(), Color::default_bg(), 0},
      {"1;31;0", Color::default_fg(), Color::default_bg(), 0},
  };
  for (const auto& c : cases) {
    Vt vt(10, 2);
    vt.feed("\x1b[" + c.sgr + "mX");
    const Cell& cell = vt.term.cell({0, 0});
    EXPECT_EQ(cell.fg, c.fg) << c.sgr;
    EXPECT_EQ(cell.bg, c.bg) << c.sgr;
    EXPECT_EQ(cell.flags, c.flags) << c.sgr;
  }
}

// Runs of plain text are written several cells at a time: each cell of a run of any length gets
// its own character and the whole look, and the cell after the run stays as it was.
TEST(Terminal, EveryCellOfARunTakesTheLook) {
  const std::string text = "abcdefghijk";
  // Going through each length from 1 to 11 leaves different remainders when cells are written in
  // groups, so the leftover cells at the end of a run are tested as well as the full groups.
  for (size_t len = 1; len <= text.size(); ++len) {
    Vt vt(20, 2);
    vt.feed("\x1b[1;3;38;2;1;2;3;48;5;7m" + text.substr(0, len));
    for (int col = 0; col < int(len); ++col) {
      const Cell& cell = vt.term.cell({0, col});
      EXPECT_EQ(cell.ch, char32_t(text[size_t(col)])) << len << " " << col;
      EXPECT_EQ(cell.fg, Color::rgb(1, 2, 3)) << len << " " << col;
      EXPECT_EQ(cell.bg, Color::indexed(7)) << len << " " << col;
      EXPECT_EQ(cell.flags, flags::kBold | flags::kItalic) << len << " " << col;
      // Plain text with no marks, link or underline colour needs no entry beside the row, so the
      // cell must not refer to one.
      EXPECT_EQ(cell.extra, 0) << len << " " << col;
    }
    // The row has 20 columns and the longest run 11, so this cell exists and no run wraps.
    const Cell& after = vt.term.cell({0, int(len)});
    EXPECT_EQ(after.ch, U' ') << len;
    EXPECT_EQ(after.bg, Color::default_bg()) << len;
  }
}

TEST(Terminal, UnderlineColourStaysBesideTheCell) {
  struct Case {
    // The loop adds the closing m and an X, so a string may hold several sequences as long as it
    // ends inside the last one. The case ending in \x1b[4 does this: it sets a colour, resets
    // everything and underlines again, and the old colour must not come back.
    std::string sgr;
    std::optional<Color> color;  // of the cell printed after it
  } cases[] = {
      {"4;58:2::1:2:3", Color::rgb(1, 2, 3)},
      {"4;58:2:1:2:3", Color::rgb(1, 2, 3)},
      {"4;58:2:0:1:2:3", Color::rgb(1, 2, 3)},  // with a colour space id
      {"4;58;2;1;2;3", Color::rgb(1, 2, 3)},
      {"4:3;58:5:200", Color::indexed(200)},
      {"58;5;200;4", Color::indexed(200)},
      {"4;58;5;9;59", std::nullopt},
      {"4;58;5;9;0;4", std::nullopt},
      {"4;58;5;9m\x1b[m\x1b[4", std::nullopt},
      {"58;5;9", std::nullopt},  // kept only on underlined cells
      {"4;58;5", std::nullopt},  // cut short
      {"4;58:2:1:2", std::nullopt},
  };
  for (const auto& c : cases) {
    Vt vt(10, 2);
    vt.feed("\x1b[" + c.sgr + "mX");
    EXPECT_EQ(vt.term.underline_color(Point{0, 0}), c.color) << c.sgr;
    // A code 58 must not spill into the text colour, whether it is complete or cut short.
    EXPECT_EQ(vt.term.cell({0, 0}).fg, Color::default_fg()) << c.sgr;
  }
  // Every print path keeps it, a later SGR keeps it on the template, and cells moved by editing carry it.
  Vt vt(10, 3);
  // Before the insert a and b are in columns 0 and 1, the wide character in 2 and 3, the accented
  // letter in 4, then c, d and e in 5 to 7. Inserting two blanks at the start moves them all right
  // by two, and e ends in the last column with nothing pushed off. Only d, now in column 8, was
  // printed with the underline off, so it has no colour, though the template kept the colour for
  // e.
  vt.feed("\x1b[4;58;5;33mab\u4e2d\u00e9\x1b[1mc\x1b[24md\x1b[4me\x1b[1;1H\x1b[2@");
  for (int col : {2, 3, 4, 6, 7, 9}) EXPECT_EQ(vt.term.underline_color(Point{0, col}), Color::indexed(33)) << col;
  EXPECT_EQ(vt.term.underline_color(Point{0, 8}), std::nullopt);
  EXPECT_EQ(vt.term.underline_color(Point{0, 0}), std::nullopt);
  // The underline colour is kept outside the cell, so a screen pays for it only where it is used.
  // This check catches a new field that would make each cell larger.
  EXPECT_EQ(sizeof(Cell), 16u);
}

TEST(Terminal, Modes) {
  struct Case {
    std::string in;
    // Every bit given here must be on afterwards and every bit in clear must be off; 0 means that
    // side is not checked. Mouse reporting modes replace each other, so their cases name the new
    // mode in set and the others in clear.
    uint32_t set;
    uint32_t clear;
  } cases[] = {
      {"", mode::kShowCursor | mode::kLineWrap | mode::kAlternateScroll, mode::kAltScreen | mode::kMouseModes},
      {"\x1b[?1h", mode::kAppCursor, 0},
      {"\x1b[?1h\x1b[?1l", 0, mode::kAppCursor},
      {"\x1b[?2004h", mode::kBracketedPaste, 0},
      {"\x1b[?1006h\x1b[?1005h", mode::kSgrMouse | mode::kUtf8Mouse, 0},
      {"\x1b[?1000h", mode::kMouseReportClick, mode::kMouseDrag | mode::kMouseMotion},
      {"\x1b[?1000h\x1b[?1002h", mode::kMouseDrag, mode::kMouseReportClick | mode::kMouseMotion},
      {"\x1b[?1003h", mode::kMouseMotion, mode::kMouseReportClick | mode::kMouseDrag},
      {"\x1b[?1004h", mode::kFocusInOut, 0},
      {"\x1b[?1007l", 0, mode::kAlternateScroll},
      {"\x1b[?25l", 0, mode::kShowCursor},
      {"\x1b[?1049h", mode::kAltScreen, 0},
      {"\x1b[?1049h\x1b[?1049l", 0, mode::kAltScreen},
      {"\x1b[?47h", mode::kAltScreen, 0},
      {"\x1b=", mode::kAppKeypad, 0},
      {"\x1b[>1u", mode::kDisambiguateEscCodes, mode::kReportEventTypes},
      {"\x1b[>1u\x1b[>8u", mode::kReportAllKeysAsEsc, mode::kDisambiguateEscCodes},
      {"\x1b[>1u\x1b[>8u\x1b[<u", mode::kDisambiguateEscCodes, mode::kReportAllKeysAsEsc},
      {"\x1b[>1u\x1b[<5u", 0, mode::kKittyKeyboard},
      {"\x1b[=3;1u\x1b[=2;3u", mode::kDisambiguateEscCodes, mode::kReportEventTypes},
      {"\x1b[>1u\x1b[?1049h", 0, mode::kKittyKeyboard},  // each screen has its own flags
      {"\x1b[>1u\x1b[?1049h\x1b[>2u\x1b[?1049l", mode::kDisambiguateEscCodes, mode::kReportEventTypes},
  };
  for (const auto& c : cases) {
    Vt vt(10, 3);
    vt.feed(c.in);
    // The masked value is compared with the whole mask, since a test for nonzero would pass when
    // just one of several bits was on.
    EXPECT_EQ(vt.term.mode() & c.set, c.set) << c.in;
    EXPECT_EQ(vt.term.mode() & c.clear, 0u) << c.in;
  }
  Config no_kitty;
  no_kitty.kitty_keyboard = false;
  Vt vt(10, 3, no_kitty);
  // With the protocol disabled in the configuration, the push must change no mode bit and the
  // query must stay unanswered, since a reply would tell the program that the protocol is there.
  vt.feed("\x1b[>1u\x1b[?u");
  EXPECT_EQ(vt.term.mode() & mode::kKittyKeyboard, 0u);
  EXPECT_EQ(vt.listener.replies(), "");
}

TEST(Terminal, Replies) {
  struct Case {
    std::string in;
    // Colour answers write each 8-bit channel twice to get four hex digits, so 1, 2, 3 become
    // 0101/0202/0303, and they end with the same terminator as the query. Mode answers use 1 for
    // set, 2 for reset and 0 for unknown. With origin mode on, the cursor position is reported
    // relative to the region and margins, so 2;3 comes back as 2;3.
    std::string reply;
  } cases[] = {
      {"\x1b[c", "\x1b[?62;22c"},
      {"\x1b[0c", "\x1b[?62;22c"},
      {"\x1b[>c", "\x1b[>0;10;1c"},
      {"\x1b[5n", "\x1b[0n"},
      {"\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
      {"\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
      {"\x1b[?69h\x1b[3;9s\x1b[2;4r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
      {"\x1b[3;7H\x1b[?6n", "\x1b[?3;7R"},
      {"\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
      {"\x1b[?1000$p", "\x1b[?1000;2$y"},
      {"\x1b[?9999$p", "\x1b[?9999;0$y"},
      {"\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
      {"\x1b[?1049h\x1b[?1049$p", "\x1b[?1049;1$y"},
      {"\x1b[>q", "\x1bP>|korvane-vt 0.1\x1b\\"},
      {"\x1b[>5u\x1b[?u", "\x1b[?5u"},
      {"\x1b]10;?\x07", "\x1b]10;rgb:0101/0202/0303\x07"},
      {"\x1b]11;?\x1b\\", "\x1b]11;rgb:0101/0202/0303\x1b\\"},
      {"\x1b]4;1;?\x07", "\x1b]4;1;rgb:0101/0202/0303\x07"},
      {"\x1b[18t", "\x1b[8;24;80t"},
      {"\x1b[14t", "\x1b[4;384;640t"},
      {"\x1b"
       "Z",
       "\x1b[?62;22c"},
      {"\x1b]52;c;?\x07", ""},  // clipboard reads are refused
  };
  for (const auto& c : cases) {
    // The size matters to the reports: 24 rows and 80 columns come back as such, and the answer in
    // pixels, 384 by 640, works out at 16 by 8 for each cell.
    Vt vt(80, 24);
    vt.feed(c.in);
    EXPECT_EQ(vt.listener.replies(), c.reply) << c.in;
  }
}

TEST(Terminal, SettingAndTermcapQueries) {
  const std::string st = "\x1b\\";
  struct Case {
    std::string in;
    // A setting that is known is answered with 1$r and an unknown or empty one with 0$r. Termcap
    // names and values travel as hex, and the answer uses capitals even if the query did not. An
    // unknown name among several gets its own refusal and does not stop the names after it from
    // being answered.
    std::string reply;
  } cases[] = {
      {"\x1bP$qm" + st, "\x1bP1$r0m" + st},
      {"\x1b[1;3;4:3;7;38;5;100;48;2;1;2;3;58:2::4:5:6m\x1bP$qm" + st,
       "\x1bP1$r0;1;3;4:3;7;38;5;100;48;2;1;2;3;58;2;4;5;6m" + st},
      {"\x1b[2;9;31;102;58;5;7m\x1bP$qm" + st, "\x1bP1$r0;2;9;31;102;58;5;7m" + st},
      {"\x1b[2;5r\x1bP$qr" + st, "\x1bP1$r2;5r" + st},
      {"\x1bP$qs" + st, "\x1bP1$r1;80s" + st},
      {"\x1b[?69h\x1b[3;7s\x1bP$qs" + st, "\x1bP1$r3;7s" + st},
      {"\x1b[?69h\x1b[?69$p", "\x1b[?69;1$y"},
      {"\x1bP$q q" + st, "\x1bP1$r2 q" + st},
      {"\x1b[5 q\x1bP$q q" + st, "\x1bP1$r5 q" + st},
      {"\x1bP$q\"p" + st, "\x1bP1$r62;1\"p" + st},
      {"\x1bP$q\"q" + st, "\x1bP1$r0\"q" + st},
      {"\x1b[1\"q\x1bP$q\"q" + st, "\x1bP1$r1\"q" + st},
      {"\x1bP$qx" + st, "\x1bP0$r" + st},
      {"\x1bP$q" + st, "\x1bP0$r" + st},
      {"\x1bP$qm\x18", ""},                           // cancelled
      {"\x1bP$q" + std::string(5000, 'm') + st, ""},  // too long
      {"\x1bPq#0;2;0;0;0~~" + st + "\x1bP1$qm" + st, "\x1bP1$r0m" + st},
      {"\x1bP+q544E" + st, "\x1bP1+r544E=787465726D2D323536636F6C6F72" + st},
      {"\x1bP+q636f6c6f7273;524742;5858;436F" + st,
       "\x1bP1+r636F6C6F7273=323536" + st + "\x1bP1+r524742" + st + "\x1bP0+r" + st + "\x1bP1+r436F=323536" + st},
      {"\x1bP+q5" + st, "\x1bP0+r" + st},
      {"\x1bP+qZZ" + st, "\x1bP0+r" + st},
  };
  for (const auto& c : cases) {
    Vt vt(80, 24);
    vt.feed(c.in);
    EXPECT_EQ(vt.listener.replies(), c.reply) << c.in.substr(0, 60);
    // Fed a byte at a time, the same answer.
    Vt bytes(80, 24);
    // Besides the split sequences, this makes the length limit count over chunks: the query of
    // 5000 letters must be dropped just the same when no single feed is long.
    for (char b : c.in) bytes.feed(std::string_view(&b, 1));
    EXPECT_EQ(bytes.listener.replies(), c.reply) << c.in.substr(0, 60);
  }
  // A query of many names gets a bounded number of answers; text after a query prints as usual.
  Vt vt(80, 24);
  std::string names = "544E";
  // This makes 501 names, which has to be more than the cap, or the count below could not equal
  // it. Each answer is a separate write event, so counting events counts answers.
  for (int i = 0; i < 500; ++i) names += ";544E";
  vt.feed("\x1bP+q" + names + st + "ok");
  EXPECT_EQ(vt.listener.of<event::PtyWrite>().size(), Terminal::kMaxTermcapNames);
  EXPECT_EQ(vt.row(0), "ok");
}

TEST(Terminal, ColourRequestsCarryTheirIndex) {
  Vt vt(10, 2);
  // One sequence can ask for several colours. The palette form pairs each index with its own
  // question mark, while the form starting at 10 moves on by one code for each: foreground, then
  // background, then cursor.
  vt.feed("\x1b]4;100;?;240;?\x07\x1b]10;?;?;?\x07");
  auto req = vt.listener.of<event::ColorRequest>();
  ASSERT_EQ(req.size(), 5u);
  EXPECT_EQ(req[0].index, 100);
  EXPECT_EQ(req[1].index, 240);
  EXPECT_EQ(req[2].index, named::kForeground);
  EXPECT_EQ(req[3].index, named::kBackground);
  EXPECT_EQ(req[4].index, named::kCursor);
  // Index 100 is 84 past the start of the cube at 16, and 84 = 2 * 36 + 2 * 6 + 0 gives levels 2,
  // 2, 0, which are 135, 135, 0. Index 240 is in the grey ramp from 232, so its value is 8 + 10 *
  // 8 = 88.
  EXPECT_EQ(xterm_cube_color(100), (Rgb{135, 135, 0}));
  EXPECT_EQ(xterm_cube_color(240), (Rgb{88, 88, 88}));
}

TEST(Terminal, ColourOverridesAndResets) {
  Vt vt(10, 2);
  vt.feed("\x1b]4;1;#ff0000;2;rgb:00/80/ff\x07\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;#000\x07\x1b]12;#123456\x07");
  // Held by reference on purpose: the checks after the later feeds read the terminal's current
  // overrides through it, where a copy would still show the first ones.
  const auto& c = vt.term.color_overrides();
  EXPECT_EQ(c[1], (Rgb{255, 0, 0}));
  EXPECT_EQ(c[2], (Rgb{0, 128, 255}));
  EXPECT_EQ(c[named::kForeground], (Rgb{255, 255, 255}));
  EXPECT_EQ(c[named::kBackground], (Rgb{0, 0, 0}));
  EXPECT_EQ(c[named::kCursor], (Rgb{0x12, 0x34, 0x56}));
  // A reset that names an index or a single colour must leave the others alone, so entry 2 and the
  // background are still expected to be set.
  vt.feed("\x1b]104;1\x07\x1b]110\x07\x1b]112\x07");
  EXPECT_FALSE(c[1]);
  EXPECT_TRUE(c[2]);
  EXPECT_FALSE(c[named::kForeground]);
  EXPECT_TRUE(c[named::kBackground]);
  EXPECT_FALSE(c[named::kCursor]);
  // Without an index the reset clears the whole palette. A colour that cannot be parsed leaves
  // entry 3 without an override.
  vt.feed("\x1b]104\x07\x1b]111\x07\x1b]4;3;nonsense\x07");
  EXPECT_FALSE(c[2]);
  EXPECT_FALSE(c[3]);
  EXPECT_FALSE(c[named::kBackground]);
}

TEST(Terminal, ListenerEvents) {
  Vt vt(10, 2);
  // Only the first semicolon separates the code from the title, so the later ones are part of the
  // text. The title is pushed before three replaces it and popped afterwards, which reports it a
  // second time. The last \x07 stands outside any sequence and is the one bell expected; those
  // that end a title must not ring.
  vt.feed("\x1b]2;one\x07\x1b]0;two;with;semicolons\x1b\\\x1b[22t\x1b]2;three\x07\x1b[23t\x07");
  auto titles = vt.listener.of<event::Title>();
  ASSERT_EQ(titles.size(), 4u);
  EXPECT_EQ(titles[0].text, "one");
  EXPECT_EQ(titles[1].text, "two;with;semicolons");
  EXPECT_EQ(titles[2].text, "three");
  EXPECT_EQ(titles[3].text, "two;with;semicolons");  // popped
  EXPECT_EQ(vt.listener.of<event::Bell>().size(), 1u);
  // One coalesced wake-up per fed chunk.
  EXPECT_EQ(vt.listener.of<event::Wakeup>().size(), 1u);

  // The letter before the payload picks the target, c for the clipboard and p for the selection,
  // and the listener gets the text already decoded from base64.
  vt.feed("\x1b]52;c;aGVsbG8=\x07\x1b]52;p;d29ybGQ=\x07");
  auto clips = vt.listener.of<event::ClipboardStore>();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].text, "hello");
  EXPECT_EQ(clips[0].kind, ClipboardKind::Clipboard);
  EXPECT_EQ(clips[1].text, "world");
  EXPECT_EQ(clips[1].kind, ClipboardKind::Selection);
  EXPECT_TRUE(vt.listener.of<event::ClipboardLoad>().empty());
}

TEST(Terminal, CursorStyleAndHyperlinks) {
  Config config;
  config.default_cursor_style = {CursorShape::Underline, true};
  Vt vt(20, 2, config);
  EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Underline, true}));
  vt.feed("\x1b[6 q");
  EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Beam, false}));
  vt.feed("\x1b[2 q");
  EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Block, false}));
  // Style 0 goes back to the style from the configuration. The default here is a blinking
  // underline, so a return to the steady block set just before, or to a fixed style, would be
  // noticed.
  vt.feed("\x1b[0 q");
  EXPECT_EQ(vt.term.cursor_style(), (CursorStyle{CursorShape::Underline, true}));

  // Only the first two semicolons are separators, so the one inside the address belongs to it. An
  // empty address closes the link, which is why c has none.
  vt.feed("\r\x1b]8;id=a;https://x.test/a;b\x1b\\ab\x1b]8;;\x1b\\c");
  ASSERT_NE(vt.term.hyperlink_ref({0, 0}), nullptr);
  EXPECT_EQ(vt.term.hyperlink_ref({0, 0})->uri, "https://x.test/a;b");
  EXPECT_EQ(vt.term.hyperlink_ref({0, 0})->id, "a");
  // The pointers are compared, not the text: both cells refer to one stored link.
  EXPECT_EQ(vt.term.hyperlink_ref({0, 0}), vt.term.hyperlink_ref({0, 1}));
  EXPECT_EQ(vt.term.hyperlink_ref({0, 2}), nullptr);
}

TEST(Terminal, ScrollbackKeepsTenThousandLinesAndNoneOnTheAlternateScreen) {
  Vt vt(20, 5);
  std::string out;
  for (int i = 0; i < 10'100; ++i) out += "line " + std::to_string(i) + "\r\n";
  vt.feed(out);
  EXPECT_EQ(vt.term.history_size(), 10'000);
  // 10,100 lines and the empty last row: the oldest kept line is 96.
  EXPECT_EQ(vt.row(-10'000), "line 96");
  EXPECT_EQ(vt.row(-1), "line 10095");
  EXPECT_EQ(vt.row(3), "line 10099");

  vt.term.scroll_display(3);
  vt.feed("more\r\n");
  EXPECT_EQ(vt.term.display_offset(), 4);  // the view stays on its text

  vt.feed("\x1b[?1049h");
  EXPECT_EQ(vt.term.history_size(), 0);
  EXPECT_EQ(vt.term.display_offset(), 0);
  // The first 2000 bytes hold over 200 lines, far more than the five rows, so plenty scrolls off
  // and must not be kept. Leaving the alternate screen must then show the main one with its
  // history and text as they were.
  vt.feed(out.substr(0, 2000));
  EXPECT_EQ(vt.term.history_size(), 0);
  vt.feed("\x1b[?1049l");
  EXPECT_EQ(vt.term.history_size(), 10'000);
  EXPECT_EQ(vt.row(3), "more");

  vt.feed("\x1b[3J");
  EXPECT_EQ(vt.term.history_size(), 0);
}

TEST(Terminal, LengthCapsBoundGrowth) {
  // Combining marks on one cell.
  Vt vt(10, 2);
  std::string marks;
  for (int i = 0; i < 1000; ++i) marks += "\u0301";
  vt.feed("e" + marks);
  EXPECT_EQ(vt.term.zero_width({0, 0}).size(), Terminal::kMaxZeroWidthPerCell);
  // Combining marks written over and over into one row keep its side table small.
  for (int i = 0; i < 2000; ++i) vt.feed("\ra\u0301b\u0302");
  EXPECT_LE(vt.term.row(0).extras.size(), 16u);
  // Narrowing the alternate screen drops the side entries of the cells it cuts off.
  Vt alt(100, 2);
  std::string marked = "\x1b[?1049h";
  for (int i = 0; i < 100; ++i) marked += "a\u0301";
  alt.feed(marked);
  alt.term.resize(10, 2);
  EXPECT_LE(alt.term.row(0).extras.size(), 10u);
  // Title and keyboard stacks.
  std::string pushes;
  for (int i = 0; i < 500; ++i) pushes += "\x1b[22t\x1b[>1u";
  vt.feed(pushes);
  std::string pops;
  for (int i = 0; i < 500; ++i) pops += "\x1b[23t";
  // Clears what earlier steps recorded, so that the events counted below come from the pops alone.
  vt.listener.events.clear();
  vt.feed(pops);
  // A pop may report either a title or a reset to none, so both are counted. There are 500 pops,
  // and those that find the stack empty must report nothing for the sum to stay within the cap.
  EXPECT_LE(vt.listener.of<event::ResetTitle>().size() + vt.listener.of<event::Title>().size(),
            Terminal::kMaxTitleStack);
  // Every cell with its own long link: the links stay within their budget.
  Vt links(200, 50);
  std::string uri(8000, 'u');
  std::string flood;
  for (int i = 0; i < 4000; ++i) flood += "\x1b]8;;https://" + uri + std::to_string(i) + "\x07x";
  links.feed(flood);
  int linked = 0;
  for (int l = 0; l < 50; ++l) {
    for (int c = 0; c < 200; ++c) linked += links.term.hyperlink_ref({l, c}) != nullptr;
  }
  EXPECT_GT(linked, 0);
  EXPECT_LT(linked, 4000);
  // The open link is closed before erasing, so that neither the cells nor the text to come still
  // hold one of the old links. The new link can then be stored only if their share of the budget
  // was given back.
  links.feed("\x1b]8;;\x07\x1b[2J\x1b[3J\x1b]8;;https://after\x07y");
  // The 4000 cells fill exactly 20 rows of 200, which leaves the cursor in the last column. The y
  // printed there does not move it on, so the cell under the cursor is the one holding y.
  EXPECT_NE(links.term.hyperlink_ref(links.term.cursor().point), nullptr) << "budget freed with the cells";
  // A long title is cut.
  vt.feed("\x1b]2;" + std::string(100'000, 't') + "\x07");
  EXPECT_EQ(testing::title(vt.term).size(), Terminal::kMaxTitleBytes);
}

TEST(Terminal, SynchronizedUpdateHoldsOutputUntilItEnds) {
  Vt vt(10, 2);
  vt.feed("a\x1b[?2026hb");
  EXPECT_EQ(vt.row(0), "a");
  EXPECT_TRUE(vt.proc.sync_active());
  ASSERT_TRUE(vt.proc.sync_deadline());
  EXPECT_GT(*vt.proc.sync_deadline(), Processor::Clock::now());
  // The closing sequence split over chunks still ends it.
  vt.feed("c\x1b[?20").feed("26ld");
  EXPECT_FALSE(vt.proc.sync_active());
  EXPECT_EQ(vt.row(0), "abcd");

  // Ended by the timer step.
  vt.feed("\x1b[?2026hxyz");
  EXPECT_EQ(vt.row(0), "abcd");
  // Does by hand what is due when the deadline passes, so the test need not wait. The held bytes
  // must be applied and not thrown away.
  vt.proc.stop_sync(vt.term);
  EXPECT_EQ(vt.row(0), "abcdxyz");

  // A program that never ends it cannot make the buffer grow past its cap.
  Vt big(10, 2);
  big.feed("\x1b[?2026h");
  std::string chunk(1 << 20, 'q');
  // The size is checked after each 1 MiB chunk, since a look at the end alone would miss a buffer
  // that had grown too large in between. The five chunks are 5,242,880 characters, a whole number
  // of ten-column rows, so the bottom row ends full once everything has been applied without a
  // closing sequence.
  for (int i = 0; i < 5; ++i) {
    big.feed(chunk);
    EXPECT_LE(testing::sync_bytes(big.proc), Processor::kMaxSyncBytes);
  }
  EXPECT_EQ(big.row(1), "qqqqqqqqqq");
  // A mode query inside the update is answered after it is applied.
  Vt q(10, 2);
  q.feed("\x1b[?2026h\x1b[?2026$p\x1b[?2026l");
  // The 2 means reset: by the time the held query runs, the update is already over.
  EXPECT_EQ(q.listener.replies(), "\x1b[?2026;2$y");
}

}  // namespace
}  // namespace korvane::vt

namespace korvane::vt {
namespace {

// The screen lines a change marks as written since a reader's mark: '1' must be marked,
// '0' must not, '?' either way (marking more than changed only costs a redraw).
TEST(Terminal, DamageMarksTheLinesWrittenSinceAMark) {
  struct Case {
    const char* name;
    std::string change;
    // One character for each screen line from the top. The setup leaves the cursor on the last
    // line, so a typed key marks just that one, giving 0001, while a line feed there scrolls and
    // marks all four.
    std::string lines;
  } cases[] = {
      {"a typed key", "x", "0001"},
      {"a key elsewhere", "\x1b[2;5Hy", "0100"},
      {"the cursor moved", "\x1b[1;1H", "????"},
      {"lines inserted", "\x1b[2;1H\x1b[L", "?111"},
      {"lines deleted", "\x1b[2;1H\x1b[M", "?111"},
      {"a scroll region", "\x1b[2;3r\x1b[3;1H\n", "?11?"},
      {"the screen scrolled", "\n", "1111"},
      {"the display erased", "\x1b[2J", "1111"},
      {"a line erased", "\x1b[3;1H\x1b[K", "??1?"},
      {"characters inserted", "\x1b[1;1H\x1b[2@", "1???"},
      {"a rectangle scrolled", "\x1b[?69h\x1b[2;5s\x1b[4;2H\n", "1111"},
      {"a combining mark", "\x1b[2;2H\u0301", "?1??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Vt v(10, 4);
    v.feed("1\r\n2\r\n3\r\n4");
    const Grid& grid = v.term.grid();
    // Taken after the setup text, so those writes do not count as changes.
    const std::uint64_t mark = grid.take_damage_mark();
    // Another reader's mark, taken later, leaves the first reader's as it was.
    (void)grid.take_damage_mark();
    v.feed(c.change);
    for (int line = 0; line < 4; ++line) {
      const char want = c.lines[std::size_t(line)];
      if (want == '?') continue;
      EXPECT_EQ(grid.changed_since(line, mark), want == '1') << "line " << line;
    }
    // A mark taken after the change must see no line as changed. Without this, a reader would
    // redraw the same lines over and over.
    const std::uint64_t after = grid.take_damage_mark();
    for (int line = 0; line < 4; ++line) EXPECT_FALSE(grid.changed_since(line, after)) << "line " << line;
  }
}

TEST(Terminal, DamageCoversAResizeAndTellsTheScreensApart) {
  testing::Vt v(10, 4);
  v.feed("abc");
  const std::uint64_t main_id = v.term.grid().id();
  const std::uint64_t mark = v.term.grid().take_damage_mark();
  v.term.resize(8, 4);
  // The text is on the first line only, yet all four must be marked, because a new width changes
  // what each row has to show.
  for (int line = 0; line < 4; ++line) EXPECT_TRUE(v.term.grid().changed_since(line, mark));
  v.feed("\x1b[?1049h");
  // Marks belong to one grid, so a reader needs the id to notice that it is looking at another
  // one. The grid is fetched again for each check because the call returns whichever screen is
  // active at the time.
  EXPECT_NE(v.term.grid().id(), main_id) << "the alternate screen is another grid";
  v.feed("\x1b[?1049l");
  EXPECT_EQ(v.term.grid().id(), main_id);
  // The octal escape ends after three digits, so the c that follows stays a separate character,
  // and no split literal is needed here.
  v.feed("\033c");
  EXPECT_NE(v.term.grid().id(), main_id) << "a full reset makes the screen anew";
}

}  // namespace
}  // namespace korvane::vt
