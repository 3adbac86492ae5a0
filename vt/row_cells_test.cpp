#include "vt/row_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vt/grid.h"
#include "vt/testing/test_terminal.h"
#include "vt/testing/cell_measures.h"

namespace korvane::vt {
namespace {

using testing::Vt;

// Everything a reader can ask of one cell.
struct Seen {
  Cell cell;
  std::u32string zero_width;
  const Hyperlink* link;
  std::optional<Color> underline;
  bool operator==(const Seen& o) const {
    return cell.ch == o.cell.ch && cell.fg == o.cell.fg && cell.bg == o.cell.bg && cell.flags == o.cell.flags &&
           zero_width == o.zero_width && link == o.link && underline == o.underline;
  }
};

std::vector<Seen> seen_row(const Terminal& t, int line) {
  std::vector<Seen> out;
  for (int col = 0; col < t.columns(); ++col) {
    Point p{line, col};
    out.push_back({t.cell(p), std::u32string(t.zero_width(p)), t.hyperlink_ref(p).get(), t.underline_color(p)});
  }
  return out;
}

TEST(RowCells, RowsLeaveTheScreenForTheScrollbackUnchanged) {
  struct Case {
    const char* name;
    std::string in;
    bool packed;
  } cases[] = {
      {"plain text", "hello world", true},
      {"empty", "", true},
      {"wide characters", "\u4e2d\u6587\u304b\U0001F600 ab", true},
      {"wide character at the edge", "abcdefghijk\u4e2d", true},
      {"wrapped line", "0123456789abcdefghij", true},
      {"latin-1", "caf\u00e9 \u00ff\u00a0x", true},
      {"past latin-1 among four", "ab\u0100defgh", true},
      {"past latin-1 in the tail", "abcdefgh\u0100", true},
      {"wrapped past latin-1", "\u0101\u0101\u0101\u0101\u0101\u0101\u0101\u0101\u0101\u0101\u0101\u0101\u0101", true},
      {"one colour, then past latin-1", "\x1b[32mabcd\u0100\x1b[31mx", true},
      {"one colour and marks", "\x1b[1;4;31;44mred on blue\x1b[0m", true},
      {"direct colour", "\x1b[38;2;1;2;3mrgb", true},
      {"erased in colour", "\x1b[41m\x1b[K\x1b[0m", true},
      {"protected", "\x1b[1\"qab\x1b[0\"q", true},
      {"tab", "a\tb", true},
      {"two colours", "\x1b[31mred\x1b[32mgreen", true},
      {"gap in colour", "\x1b[31ma\x1b[0m \x1b[31mb", true},
      {"looks at the edges of four cells", "\x1b[31mabcd\x1b[32mefgh\x1b[1mi\x1b[7mjk\x1b[0ml", true},
      {"combining mark", "e\u0301x", true},
      {"link", "\x1b]8;;https://k.test\x1b\\ln\x1b]8;;\x1b\\", true},
      {"underline colour", "\x1b[4;58;5;9mu", true},
      {"wide row with combining marks", "\u4e2d\u0301ab\u0302", true},
      {"two looks and a combining mark", "e\u0301\x1b[31mx", true},
  };
  for (const auto& c : cases) {
    Vt vt(12, 3);
    vt.feed(c.in);
    std::vector<std::vector<Seen>> before;
    for (int l = 0; l < 3; ++l) before.push_back(seen_row(vt.term, l));
    vt.feed("\x1b[3;1H\n\n\n");
    ASSERT_EQ(vt.term.history_size(), 3) << c.name;
    for (int l = 0; l < 3; ++l) EXPECT_TRUE(seen_row(vt.term, l - 3) == before[size_t(l)]) << c.name << " line " << l;
    EXPECT_EQ(vt.term.row(-3).cells.packed(), c.packed) << c.name;
    EXPECT_TRUE(vt.term.row(0).cells.packed() == false) << c.name << ": the screen keeps whole cells";
  }
}

// Rows are checked and encoded many cells at a time: a cell unlike the others (in its look, side
// entry, layout marks or character), at any place of a narrow or a wide row of any length, is seen
// and reads back as it was.
TEST(RowCells, PackingSeesEveryCellOfRowsOfAnyLength) {
  struct Flaw {
    const char* name;
    void (*apply)(Cell&);
    bool extra;
  } flaws[] = {
      {"other foreground", [](Cell& c) { c.fg = Color::indexed(4); }, false},
      {"other background", [](Cell& c) { c.bg = Color::default_bg(); }, false},
      {"other style", [](Cell& c) { c.flags |= flags::kBold; }, false},
      {"side entry", [](Cell& c) { c.extra = 1; }, true},
      {"wide half", [](Cell& c) { c.flags |= flags::kWideChar; }, false},
      {"past latin-1", [](Cell& c) { c.ch = U'\U0010fffd'; }, false},
      {"wrap", [](Cell& c) { c.flags |= flags::kWrapline; }, false},
  };
  for (char32_t base : {U'a', U'\u4e2d'}) {  // narrow rows and wide ones
    for (size_t len : {2u, 7u, 8u, 9u, 16u, 17u, 37u, 40u}) {
      for (const Flaw& flaw : flaws) {
        for (size_t at = 0; at < len; ++at) {
          RowStore store(40 * sizeof(Cell));
          Row row(&store);
          row.reset(40, Cell{});
          std::vector<Cell> want(40, Cell{});
          for (size_t i = 0; i < len; ++i) {
            Cell c{char32_t(base + i), Color::indexed(3), Color::indexed(5), flags::kItalic, 0};
            if (i == at) flaw.apply(c);
            row.cells[i] = want[i] = c;
          }
          row.touch(len);
          if (flaw.extra) row.extras.emplace_back();
          row.pack();
          const std::string where = std::string(flaw.name) + " at " + std::to_string(at) + " of " + std::to_string(len);
          ASSERT_TRUE(row.cells.packed()) << where;
          for (size_t i = 0; i < 40; ++i) {
            const Cell got = std::as_const(row).cells[i];
            ASSERT_TRUE(got.ch == want[i].ch && got.fg == want[i].fg && got.bg == want[i].bg &&
                        got.flags == want[i].flags && (got.extra != 0) == (want[i].extra != 0))
                << where << ": cell " << i;
          }
        }
      }
    }
  }
}

TEST(RowCells, RowsOfMoreLooksThanListedStayWhole) {
  for (size_t looks : {RowCells::kMaxLooks, RowCells::kMaxLooks + 1}) {
    Vt vt(200, 2);
    std::string out;
    for (size_t i = 0; i < looks; ++i) out += "\x1b[38;2;0;0;" + std::to_string(i) + "m" + char('a' + i % 26);
    vt.feed(out + "\x1b[0m\r\n\n");
    EXPECT_EQ(vt.term.row(-1).cells.packed(), looks <= RowCells::kMaxLooks) << looks;
    for (size_t i = 0; i < looks; ++i) {
      const Cell c = vt.term.cell({-1, int(i)});
      ASSERT_EQ(c.ch, char32_t('a' + i % 26)) << looks;
      ASSERT_EQ(c.fg, Color::rgb(0, 0, uint8_t(i))) << looks << " column " << i;
    }
  }
}

TEST(RowCells, PackedRowsReadWriteAndCopyAsWholeOnes) {
  RowStore store(8 * sizeof(Cell));
  Row row(&store);
  row.reset(8, Cell{});
  Cell wide{U'\u4e2d', Color::indexed(3), Color::default_bg(), uint16_t(flags::kBold | flags::kWideChar), 0};
  Cell spacer = wide;
  spacer.ch = U' ';
  spacer.flags = uint16_t(flags::kBold | flags::kWideCharSpacer);
  Cell plain = wide;
  plain.ch = U'x';
  plain.flags = flags::kBold;
  row.cells[0] = wide;
  row.cells[1] = spacer;
  row.cells[2] = plain;
  row.touch(3);
  std::vector<Cell> whole(row.cells.begin(), row.cells.end());
  auto same = [&](const RowCells& cells) {
    if (cells.size() != whole.size()) return false;
    for (size_t i = 0; i < whole.size(); ++i) {
      const Cell a = cells[i];
      if (a.ch != whole[i].ch || a.fg != whole[i].fg || a.bg != whole[i].bg || a.flags != whole[i].flags) return false;
    }
    return true;
  };

  Row heir(&store);
  row.pack(&heir);
  ASSERT_TRUE(row.cells.packed());
  EXPECT_TRUE(same(std::as_const(row).cells));
  EXPECT_EQ(std::as_const(row).cells.back().ch, U' ');
  EXPECT_EQ(heir.cells.size(), 8u) << "the whole cells went on to the heir";
  EXPECT_EQ(heir.used, 3u);

  // A copy into another store stays packed and alike; the original is written after unpacking.
  RowStore other(8 * sizeof(Cell));
  Row copy(row, &other);
  EXPECT_TRUE(copy.cells.packed());
  EXPECT_TRUE(same(std::as_const(copy).cells));
  row.cells[5].ch = U'y';
  whole[5].ch = U'y';
  EXPECT_FALSE(row.cells.packed());
  EXPECT_TRUE(same(std::as_const(row).cells));
  EXPECT_EQ(std::as_const(copy).cells[5].ch, U' ');
}

TEST(RowCells, PlainScrollbackFillsWithAQuarterOfItsCells) {
  Vt vt(200, 10);
  std::string out;
  for (int i = 0; i < 1000; ++i) out += std::string(200, char('a' + i % 26)) + "\r\n";
  vt.feed(out);
  ASSERT_EQ(vt.term.history_size(), 991);
  EXPECT_LT(testing::memory_bytes(vt.term.grid()), size_t(1001) * 200 * sizeof(Cell) / 3);
  // Plain text keeps about a byte a cell, beside the row's header.
  EXPECT_LT(testing::memory_bytes(vt.term.grid()), size_t(1001) * 200 * 2);
  EXPECT_EQ(vt.row(-991), std::string(200, 'a'));
  // Narrowing and widening again gives the packed lines back as they were.
  vt.term.resize(70, 10);
  vt.term.resize(200, 10);
  EXPECT_EQ(vt.row(-991), std::string(200, 'a'));
  EXPECT_EQ(vt.row(-1), std::string(200, char('a' + 990 % 26)));
  EXPECT_EQ(vt.row(8), std::string(200, char('a' + 999 % 26)));
}

// Rows are copied into a fresh store when the scrollback is cleared or cut and when the alternate
// screen is resized: the side entries of their cells go with the copies, which keep them once the
// rows copied from are gone.
TEST(RowCells, SideEntriesGoWithRowsCopiedIntoAFreshStore) {
  struct Case {
    const char* name;
    const char* screen;
    void (*change)(Vt&);
  } cases[] = {
      {"scrollback cleared", "", [](Vt& vt) { vt.feed("\x1b[3J"); }},
      {"scrollback cut", "",
       [](Vt& vt) {
         Config config;
         config.scrollback_lines = 1;
         vt.term.set_config(config);
       }},
      {"alternate screen resized", "\x1b[?1049h", [](Vt& vt) { vt.term.resize(12, 4); }},
  };
  for (const Case& c : cases) {
    Vt vt(10, 4);
    vt.feed(std::string(c.screen) + "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
    vt.feed("e\u0301\x1b]8;;https://k.test\x1b\\ln\x1b]8;;\x1b\\");
    const int line = vt.term.cursor().point.line;
    c.change(vt);
    vt.feed("\r\x1b[Aover\x1b[B");  // the row above is written after the change
    EXPECT_EQ(vt.term.zero_width({line, 0}), U"\u0301") << c.name;
    const auto link = vt.term.hyperlink_ref({line, 2});
    ASSERT_NE(link, nullptr) << c.name;
    EXPECT_EQ(link->uri, "https://k.test") << c.name;
    EXPECT_EQ(vt.row(line), "e\u0301ln") << c.name;
  }
}

// The ring keeps room for the scrollback it has not filled yet: what changes the scrollback or the
// screen before the first fill ends keeps every line with its marks and links, and the lines written
// after go on in order until the scrollback is full and turns.

TEST(RowCells, LinesKeptThroughChangesBeforeTheScrollbackFirstFills) {
  struct Case {
    const char* name;
    void (*change)(Vt&);
    int history;  // after the change
    int max;      // the scrollback's size after the change
  } cases[] = {
      {"cleared", [](Vt& vt) { vt.feed("\x1b[3J"); }, 0, 400},
      {"shrunk below its lines", [](Vt& vt) { set_scrollback(vt, 100); }, 100, 100},
      {"shrunk above its lines", [](Vt& vt) { set_scrollback(vt, 200); }, 141, 200},
      {"grown", [](Vt& vt) { set_scrollback(vt, 1000); }, 141, 1000},
      {"set to the same size", [](Vt& vt) { set_scrollback(vt, 400); }, 141, 400},
      {"emptied and grown again",
       [](Vt& vt) {
         set_scrollback(vt, 0);
         set_scrollback(vt, 400);
       },
       0, 400},
      {"resized and back",
       [](Vt& vt) {
         vt.term.resize(30, 6);
         vt.term.resize(40, 10);
       },
       141, 400},
  };
  for (const Case& c : cases) {
    Config config;
    config.scrollback_lines = 400;
    Vt vt(40, 10, config);
    int fed = 0;
    auto feed = [&](int lines) {
      std::string out;
      for (int end = fed + lines; fed < end; ++fed) {
        const std::string n = std::to_string(fed);
        out += "\x1b]8;;https://k.test/" + n + "\x1b\\L" + n + "\x1b]8;;\x1b\\ e\u0301\r\n";
      }
      vt.feed(out);
    };
    // From the newest line up to the oldest kept, each line as written; returns how many.
    auto lines_kept = [&] {
      const int newest = vt.term.cursor().point.line - 1;
      int kept = 0;
      for (int line = newest; line >= -vt.term.history_size(); --line, ++kept) {
        const std::string n = std::to_string(fed - 1 - kept);
        EXPECT_EQ(vt.row(line), "L" + n + " e\u0301") << c.name << ", line " << line;
        const auto link = vt.term.hyperlink_ref({line, 0});
        EXPECT_TRUE(link != nullptr && link->uri == "https://k.test/" + n) << c.name << ", line " << line;
        EXPECT_EQ(vt.term.hyperlink_ref({line, int(n.size()) + 1}), nullptr) << c.name << ", line " << line;
        if (::testing::Test::HasFailure()) break;
      }
      return kept;
    };
    feed(150);
    c.change(vt);
    EXPECT_EQ(vt.term.history_size(), c.history) << c.name;
    EXPECT_EQ(lines_kept(), c.history + 9) << c.name;
    feed(c.max / 2);
    EXPECT_EQ(vt.term.history_size(), std::min(c.max, c.history + c.max / 2)) << c.name;
    EXPECT_EQ(lines_kept(), vt.term.history_size() + 9) << c.name;
    feed(2 * c.max + 7);
    EXPECT_EQ(vt.term.history_size(), c.max) << c.name;
    EXPECT_EQ(lines_kept(), c.max + 9) << c.name;
    if (::testing::Test::HasFailure()) break;
  }
}

// The scrollback's chunks empty in turn as the oldest lines go and are taken again: lines of every
// form stay whole over many turns of a small scrollback, through a reflow into a new store and on
// (a block handed out twice, or one read after its chunk went back, shows here, and under the
// address sanitizer at once).
TEST(RowCells, ScrollbackChunksReusedOverManyTurnsKeepEveryLine) {
  Config config;
  config.scrollback_lines = 300;
  Vt vt(200, 4, config);
  auto text = [](int i) {
    std::string digits = std::to_string(i);
    switch (i % 4) {
      case 0: {  // narrow, some with a combining mark
        std::string x(size_t(190 - i % 150), 'x');
        if (i % 8 == 0) x.insert(20, "e\u0301");
        return digits + x;
      }
      case 1: return digits + std::string(60, ' ') + "\u0100\u00e9\u0301\u4e2d";  // wide form
      case 2: return digits + "\x1b[31m" + std::string(150, 'r') + "\x1b[0m";     // two looks, whole
      default: return std::string(size_t(i % 200), 'z') + digits;                 // may wrap
    }
  };
  auto shown = [](std::string s) {
    for (std::string from : {"\x1b[31m", "\x1b[0m"}) {
      for (size_t at; (at = s.find(from)) != std::string::npos;) s.erase(at, from.size());
    }
    return s;
  };
  int fed = 0;
  auto feed = [&](int lines) {
    std::string out;
    for (int end = fed + lines; fed < end; ++fed) out += text(fed) + "\r\n";
    vt.feed(out);
  };
  // Reads back from the newest line up (a line longer than the screen is wide takes two rows);
  // returns how many lines were whole.
  auto lines_kept = [&] {
    int line = vt.term.screen_lines() - 1;
    while (line > -vt.term.history_size() && vt.row(line).empty()) --line;
    int kept = 0;
    for (int i = fed - 1; i >= 0; --i, ++kept) {
      const std::string want = shown(text(i));
      const int rows = want.size() > 200 ? 2 : 1;
      if (line - rows + 1 < -vt.term.history_size()) break;
      std::string got;
      for (int r = line - rows + 1; r <= line; ++r) got += vt.row(r);
      EXPECT_EQ(got, want) << "line " << i;
      if (got != want) break;
      line -= rows;
    }
    return kept;
  };

  feed(6000);
  ASSERT_EQ(vt.term.history_size(), 300);
  EXPECT_GT(lines_kept(), 290);
  vt.term.resize(150, 4);
  vt.term.resize(200, 4);
  EXPECT_GT(lines_kept(), 200);
  feed(3000);
  EXPECT_GT(lines_kept(), 290);
  vt.feed("\x1b[3J");
  EXPECT_EQ(vt.term.history_size(), 0);
  feed(1000);
  EXPECT_GT(lines_kept(), 290);
}

}  // namespace
}  // namespace korvane::vt
