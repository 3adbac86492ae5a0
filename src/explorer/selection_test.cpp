/*
 * Checks the selection rules on short fixed lists, mostly through tables of cases whose `what`
 * text names the one that failed. The click and motion tests give each case a fresh Selection, so
 * no case depends on the one before it. The later Selection tests carry one object through several
 * calls, because what they check is how state left by one call shapes the next. The marquee tests
 * need no Selection and compare returned numbers alone.
 */
#include "explorer/selection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "explorer/testing/name_set_equal.h"

namespace korvane::explorer {
namespace {

using Set = NameSet;
// The parent row sits at index 0, so the index of each other row equals the number in its key:
// index 2 is r2.
const RowKeys kRows = {"..", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};

struct SelectionStep {
  std::string key;
  SelectMode mode;
};

// Clicks are played in order and only the state after the last one is compared. Cursor and anchor
// are checked apart from the set because they can differ from it: after the second toggle r2 is no
// longer selected, yet it is both cursor and anchor.
TEST(Selection, ClickRules) {
  struct Case {
    const char* what;
    std::vector<SelectionStep> clicks;
    Set selected;
    std::optional<std::string> cursor, anchor;
  } cases[] = {
      {"plain", {{"r2", SelectMode::Plain}}, {"r2"}, "r2", "r2"},
      {"plain on the parent", {{"..", SelectMode::Plain}}, {}, "..", ".."},
      {"toggle twice",
       {{"r1", SelectMode::Plain}, {"r2", SelectMode::Toggle}, {"r2", SelectMode::Toggle}},
       {"r1"},
       "r2",
       "r2"},
      {"toggle on the parent", {{"r1", SelectMode::Plain}, {"..", SelectMode::Toggle}}, {"r1"}, "..", ".."},
      {"range without anchor or cursor", {{"r3", SelectMode::Range}}, {"r3"}, "r3", "r3"},
      {"range replaces, anchor stays",
       {{"r2", SelectMode::Plain}, {"r5", SelectMode::Range}, {"r1", SelectMode::Range}},
       {"r1", "r2"},
       "r1",
       "r2"},
      {"range over the parent leaves it out",
       {{"..", SelectMode::Plain}, {"r3", SelectMode::Range}},
       {"r1", "r2", "r3"},
       "r3",
       ".."},
      {"a mode above range ranges",
       {{"r1", SelectMode::Plain}, {"r2", static_cast<SelectMode>(7)}},
       {"r1", "r2"},
       "r2",
       "r1"},
      {"unknown key changes nothing", {{"r1", SelectMode::Plain}, {"gone", SelectMode::Plain}}, {"r1"}, "r1", "r1"},
  };
  for (const auto& c : cases) {
    Selection s;
    for (const auto& step : c.clicks) update_selection(s, step.key, step.mode, kRows);
    EXPECT_EQ(s.selected, c.selected) << c.what;
    EXPECT_EQ(s.cursor, c.cursor) << c.what;
    EXPECT_EQ(s.anchor, c.anchor) << c.what;
  }
}

// The anchor names no row, so the range falls back to the clicked row alone while the anchor text
// stays in place.
TEST(Selection, RangeFromAnAnchorNoLongerListed) {
  Selection s;
  s.anchor = "deleted";
  update_selection(s, "r4", SelectMode::Range, kRows);
  EXPECT_EQ(s.selected, Set{"r4"});
  EXPECT_EQ(s.anchor, "deleted");
}

// The keys are the digits of their own indexes, which makes each expected row easy to read. From
// row 5 a page of 20 would reach 25 and is held at 11, and a page of 0 counts as 1 and reaches 6.
TEST(Selection, CursorMotions) {
  const RowKeys twelve = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
  struct Case {
    const char* what;
    std::optional<std::string> cursor;
    CursorMotion motion;
    std::size_t page;
    std::optional<std::size_t> to;
  } cases[] = {
      {"no cursor, previous", std::nullopt, CursorMotion::Previous, 1, 11},
      {"no cursor, next", std::nullopt, CursorMotion::Next, 1, 0},
      {"next at the end stays", "11", CursorMotion::Next, 1, 11},
      {"previous at the top stays", "0", CursorMotion::Previous, 1, 0},
      {"page down clamps", "5", CursorMotion::PageDown, 20, 11},
      {"page of zero moves one", "5", CursorMotion::PageDown, 0, 6},
      {"page up clamps", "3", CursorMotion::PageUp, 5, 0},
      {"cursor not listed, page up", "gone", CursorMotion::PageUp, 5, 11},
      {"cursor not listed, next", "gone", CursorMotion::Next, 5, 0},
      {"first", "7", CursorMotion::First, 1, 0},
      {"last", "2", CursorMotion::Last, 1, 11},
  };
  for (const auto& c : cases) {
    Selection s;
    s.cursor = c.cursor;
    EXPECT_EQ(move_cursor(s, c.motion, c.page, false, twelve), c.to) << c.what;
    // Reading `c.to` without a check relies on each case in the table having a target; the list
    // without rows is tested separately below.
    EXPECT_EQ(s.selected, Set{twelve[*c.to]}) << c.what;
  }
  // An empty list returns before anything is written, so the selection must still be wholly empty.
  Selection none;
  EXPECT_EQ(move_cursor(none, CursorMotion::Next, 1, false, {}), std::nullopt);
  EXPECT_TRUE(none.empty());
}

TEST(Selection, ExtendingMotionsThenAPlainOne) {
  Selection s;
  update_selection(s, "r4", SelectMode::Plain, kRows);
  // The plain click put the anchor on r4. Three extending steps move the cursor to r7, and each
  // one rebuilds the range from r4.
  for (int i = 0; i < 3; ++i) move_cursor(s, CursorMotion::Next, 1, true, kRows);
  EXPECT_EQ(s.selected, (Set{"r4", "r5", "r6", "r7"}));
  // A step without extending goes from the cursor at r7 to r6, drops the range and moves the
  // anchor along.
  move_cursor(s, CursorMotion::Previous, 1, false, kRows);
  EXPECT_EQ(s.selected, Set{"r6"});
  EXPECT_EQ(s.anchor, "r6");
}

TEST(Selection, MarqueeRangesFromABase) {
  Selection base;
  base.selected = {"r7"};
  Selection s;
  // Rows 0 to 2 are the parent, r1 and r2. The parent is skipped and r7 comes from the base.
  select_row_range(s, &base, std::pair<std::size_t, std::size_t>{0, 2}, 2, kRows);
  EXPECT_EQ(s.selected, (Set{"r7", "r1", "r2"}));
  EXPECT_EQ(s.cursor, "r2");
  EXPECT_EQ(s.anchor, "r2");
  // No base and no range together clear the set, whatever it held before.
  select_row_range(s, nullptr, std::nullopt, 99, kRows);
  EXPECT_TRUE(s.selected.empty());
  EXPECT_EQ(s.cursor, "r2") << "an index past the rows leaves the cursor";
}

TEST(Selection, SelectAllRetainAndOrder) {
  Selection s;
  select_all(s, kRows);
  // Eight rows are listed, but the parent row does not count.
  EXPECT_EQ(s.selected.size(), 7u);
  EXPECT_FALSE(s.selected.contains(".."));
  select_all(s, {});
  EXPECT_TRUE(s.selected.empty());

  update_selection(s, "r5", SelectMode::Plain, kRows);
  // Toggling adds r1 and r3 to r5. The last toggle leaves both cursor and anchor on r3, which the
  // shorter list below then lacks.
  update_selection(s, "r1", SelectMode::Toggle, kRows);
  update_selection(s, "r3", SelectMode::Toggle, kRows);
  EXPECT_EQ(s.selected, (Set{"r1", "r3", "r5"}));

  // r3, the cursor and anchor, was deleted; the next range click starts nowhere it knows.
  const RowKeys after = {"..", "r1", "r5"};
  retain_if_shown(s, [&](std::string_view key) { return std::ranges::find(after, key) != after.end(); });
  EXPECT_EQ(s.selected, (Set{"r1", "r5"}));
  EXPECT_FALSE(s.cursor);
  EXPECT_FALSE(s.anchor);
  // Sets the cursor and anchor again, so that the next call has all three parts of the selection
  // to clear.
  update_selection(s, "r1", SelectMode::Plain, after);
  retain_if_shown(s, [](std::string_view) { return false; });
  EXPECT_TRUE(s.empty());
}

// The list from 100 to 400: the zone's inner edges do not scroll, the step grows from
// 12 to 64 over the next 96 pixels and stays there.
TEST(MarqueeScroll, StepGrowsPastTheEdgeZones) {
  // The zones begin at 116 and 384, and a pointer exactly there gives no step because both
  // comparisons are strict. 432 and 68 lie 48 past those heights, half the ramp, so they give 38
  // and -38. 900 and -500 are beyond the ramp and stay at the full 64.
  const std::vector<std::pair<float, std::optional<float>>> cases = {
      {250, std::nullopt}, {384, std::nullopt}, {116, std::nullopt},     {432, 12 + 52 * 0.5f},
      {480, 64},           {900, 64},           {68, -(12 + 52 * 0.5f)}, {-500, -64},
  };
  for (const auto& [y, step] : cases) EXPECT_EQ(marquee_scroll_step(y, 100, 400), step) << y;
}

// Rows of 20 from 0 to 100: the span's rows and the pointer's, wherever either end lies.
TEST(MarqueeRows, SpanAndPointerRow) {
  using Range = std::pair<std::size_t, std::size_t>;
  struct Case {
    double start, current, height;
    std::size_t rows;
    MarqueeRows want;
  };
  // Either end may be the higher one. For 130 to 25 the span is 25 to 130, cut to 99.5 at the
  // bottom, which gives rows 1 to 4, while the pointer at 25 is over row 1. Spans that miss the
  // rows still name the nearest row for the pointer, but no rows or a height of zero give neither
  // value.
  const std::vector<Case> cases = {
      {-30, 50, 20, 5, {Range{0, 2}, 2}},    // from above the first row into the third
      {110, 130, 20, 5, {std::nullopt, 4}},  // wholly below the last row
      {-40, -10, 20, 5, {std::nullopt, 0}},  // wholly above the first row
      {130, 25, 20, 5, {Range{1, 4}, 1}},    // from below the rows up to the second
      {45, 100, 20, 5, {Range{2, 4}, 4}},    // the last row's bottom edge is in it
      {40, 40, 20, 5, {Range{2, 2}, 2}},     // no height yet: the row under it
      {10, 50, 20, 0, {std::nullopt, std::nullopt}},
      {10, 50, 0, 5, {std::nullopt, std::nullopt}},
  };
  // The comparison covers range and pointer row together; a failure prints the two heights to
  // identify the case.
  for (const Case& c : cases)
    EXPECT_EQ(marquee_rows(c.start, c.current, c.height, c.rows), c.want) << c.start << ' ' << c.current;
}

}  // namespace
}  // namespace korvane::explorer
