#include "vt/row_cells.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vt/grid.h"
#include "vt/vt_test_util.h"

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
    out.push_back({t.cell(p), std::u32string(t.zero_width(p)), t.hyperlink(p), t.underline_color(p)});
  }
  return out;
}

TEST(RowCells, RowsLeaveTheScreenForTheScrollbackUnchanged) {
  struct Case {
    const char* name;
    std::string in;
    bool packed;  // one look and no side entries
  } cases[] = {
      {"plain text", "hello world", true},
      {"empty", "", true},
      {"wide characters", "\u4e2d\u6587\u304b\U0001F600 ab", true},
      {"wide character at the edge", "abcdefghijk\u4e2d", true},
      {"wrapped line", "0123456789abcdefghij", true},
      {"one colour and marks", "\x1b[1;4;31;44mred on blue\x1b[0m", true},
      {"direct colour", "\x1b[38;2;1;2;3mrgb", true},
      {"erased in colour", "\x1b[41m\x1b[K\x1b[0m", true},
      {"protected", "\x1b[1\"qab\x1b[0\"q", true},
      {"tab", "a\tb", true},
      {"two colours", "\x1b[31mred\x1b[32mgreen", false},
      {"gap in colour", "\x1b[31ma\x1b[0m \x1b[31mb", false},
      {"combining mark", "e\u0301x", false},
      {"link", "\x1b]8;;https://k.test\x1b\\ln\x1b]8;;\x1b\\", false},
      {"underline colour", "\x1b[4;58;5;9mu", false},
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
  EXPECT_LT(vt.term.grid().memory_bytes(), size_t(1001) * 200 * sizeof(Cell) / 3);
  EXPECT_EQ(vt.row(-991), std::string(200, 'a'));
  // Narrowing and widening again gives the packed lines back as they were.
  vt.term.resize(70, 10);
  vt.term.resize(200, 10);
  EXPECT_EQ(vt.row(-991), std::string(200, 'a'));
  EXPECT_EQ(vt.row(-1), std::string(200, char('a' + 990 % 26)));
  EXPECT_EQ(vt.row(8), std::string(200, char('a' + 999 % 26)));
}

// Rows are checked and packed many cells at a time: a cell that differs from the row's look (its
// first cell's), at any place of a row of any length, keeps the row whole, and what packs reads
// back cell by cell.
TEST(RowCells, PackingSeesEveryCellOfRowsOfAnyLength) {
  const Cell look{U'a', Color::indexed(3), Color::indexed(5), flags::kItalic, 0};
  struct Flaw {
    const char* name;
    void (*apply)(Cell&);
    bool packs;
  } flaws[] = {
      {"other foreground", [](Cell& c) { c.fg = Color::indexed(4); }, false},
      {"other background", [](Cell& c) { c.bg = Color::default_bg(); }, false},
      {"other style", [](Cell& c) { c.flags |= flags::kBold; }, false},
      {"side entry", [](Cell& c) { c.extra = 1; }, false},
      {"wide half", [](Cell& c) { c.flags |= flags::kWideChar; }, true},
      {"other character", [](Cell& c) { c.ch = U'\U0010fffd'; }, true},
  };
  for (size_t len : {2u, 7u, 8u, 9u, 16u, 37u}) {
    for (const Flaw& flaw : flaws) {
      for (size_t at = 1; at < len; ++at) {
        RowStore store(40 * sizeof(Cell));
        Row row(&store);
        row.reset(40, Cell{});
        std::vector<Cell> want(40, Cell{});
        for (size_t i = 0; i < len; ++i) {
          Cell c = look;
          c.ch = char32_t(U'a' + i);
          if (i == at) flaw.apply(c);
          row.cells[i] = want[i] = c;
        }
        row.touch(len);
        if (flaw.apply == flaws[3].apply) row.extras.emplace_back();
        row.pack();
        ASSERT_EQ(row.cells.packed(), flaw.packs) << flaw.name << " at " << at << " of " << len;
        for (size_t i = 0; i < 40; ++i) {
          const Cell got = std::as_const(row).cells[i];
          ASSERT_TRUE(got.ch == want[i].ch && got.fg == want[i].fg && got.bg == want[i].bg &&
                      got.flags == want[i].flags)
              << flaw.name << " at " << at << " of " << len << ": cell " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane::vt
