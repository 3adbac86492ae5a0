/*
 * Checks the primitives by exact coordinates, mostly in a 9 x 18 cell with a stroke of 1, whose
 * odd width brings out the rounding. The first test takes a sample of each family, the second
 * looks at how double lines join.
 */
#include "terminal/box_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane::terminal {
namespace {

// Leaves the kind and the arc fields at their defaults, so that whole primitives can be compared.
BoxPrimitive r(float x, float y, float w, float h, float a = 1) {
  BoxPrimitive p;
  p.alpha = a;
  p.x = x, p.y = y, p.width = w, p.height = h;
  return p;
}

TEST(BoxDrawing, LinesDashesBlocksAndArcs) {
  EXPECT_EQ(box_glyph_primitives(U'─', 9, 18, 1), (std::vector<BoxPrimitive>{r(4, 8, 5, 1), r(0, 8, 4, 1)}));
  auto heavy = *box_glyph_primitives(U'━', 9, 18, 1);
  EXPECT_EQ(heavy[0].height, 2);
  auto dbl = *box_glyph_primitives(U'═', 9, 18, 1);
  ASSERT_EQ(dbl.size(), 4u);
  EXPECT_EQ(dbl[0].y, 7);
  EXPECT_EQ(dbl[1].y, 9);
  auto dashes = *box_glyph_primitives(U'┆', 9, 18, 1);
  ASSERT_EQ(dashes.size(), 3u);
  EXPECT_EQ(std::pair(dashes[0].y, dashes[0].y + dashes[0].height), std::pair(2.0f, 5.0f));
  EXPECT_EQ(std::pair(dashes[2].y, dashes[2].y + dashes[2].height), std::pair(14.0f, 17.0f));
  EXPECT_EQ(box_glyph_primitives(U'▒', 9, 18, 1), (std::vector<BoxPrimitive>{r(0, 0, 9, 18, 0.5f)}));
  EXPECT_EQ(box_glyph_primitives(U'▉', 8, 16, 1), (std::vector<BoxPrimitive>{r(0, 0, 7, 16)}));
  auto left = *box_glyph_primitives(U'▌', 9, 18, 1);
  auto right = *box_glyph_primitives(U'▐', 9, 18, 1);
  EXPECT_EQ(left[0].width + right[0].width, 9);
  EXPECT_EQ(right[0].x, left[0].width);
  auto arc = *box_glyph_primitives(U'╭', 9, 18, 1);
  ASSERT_EQ(arc.size(), 1u);
  EXPECT_EQ(arc[0].kind, BoxPrimitive::Kind::Arc);
  EXPECT_EQ(arc[0].x + arc[0].width / 2, 9);  // centred on the bottom-right corner
  EXPECT_EQ(arc[0].y + arc[0].height / 2, 18);
  // The diagonals have empty table entries; the other two lie outside the handled ranges.
  for (char32_t font_drawn : {U'╱', U'╳', U'\u25A0', U'a'}) EXPECT_FALSE(box_glyph_primitives(font_drawn, 9, 18, 1));
}

TEST(BoxDrawing, DoubleJoinsLeaveTheCentreOpen) {
  // ╬: every stroke stops at the inner edge of the crossing line.
  auto cross = *box_glyph_primitives(U'╬', 9, 18, 1);
  // Four arms of two strokes each.
  ASSERT_EQ(cross.size(), 8u);
  for (const auto& p : cross) EXPECT_FALSE(p.x < 5 && p.x + p.width > 4 && p.y < 10 && p.y + p.height > 8);
  // ╦: the upper horizontal stroke runs across the whole cell.
  auto tee = *box_glyph_primitives(U'╦', 9, 18, 1);
  std::vector<std::pair<float, float>> upper;
  for (const auto& p : tee)
    if (p.y == 7 && p.height == 1) upper.emplace_back(p.x, p.x + p.width);
  ASSERT_EQ(upper.size(), 2u);
  std::sort(upper.begin(), upper.end());
  EXPECT_EQ(upper[0].first, 0);
  // Nothing leaves upwards, so the two halves run to the outer edges and overlap: 0 to 6 and 3 to
  // 9.
  EXPECT_GE(upper[0].second, upper[1].first);
  EXPECT_EQ(upper[1].second, 9);
}

}  // namespace
}  // namespace korvane::terminal
