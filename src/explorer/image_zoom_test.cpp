/*
 * Checks the zoom steps, the wheel, the fit factor, the percent label and the scroll correction
 * with worked numbers. The functions are pure, so the checks do not depend on each other's order.
 */
#include "explorer/image_zoom.h"

#include <gtest/gtest.h>

namespace korvane::explorer {
namespace {

TEST(ImageZoom, StepsWheelAndFit) {
  struct Step {
    float from, in, out;
  };
  // Covers factors on a step, between steps, at both ends and beyond the largest: 20 goes to 8 in
  // both directions.
  for (const Step s : {Step{1.0f, 1.25f, 0.75f}, Step{1.1f, 1.25f, 1.0f}, Step{8.0f, 8.0f, 5.0f},
                       Step{0.1f, 0.25f, 0.1f}, Step{0.33f, 0.5f, 0.25f}, Step{0.3f, 0.33f, 0.25f},
                       Step{0.4567f, 0.5f, 0.33f}, Step{0.5f, 0.67f, 0.33f}, Step{20.0f, 8.0f, 8.0f}}) {
    EXPECT_FLOAT_EQ(zoom_step_in(s.from), s.in) << s.from;
    EXPECT_FLOAT_EQ(zoom_step_out(s.from), s.out) << s.from;
  }
  // 20 / 200 + 1 = 1.1; the last two wheel checks overshoot, to 15.8 and about 0.011, and are
  // clamped.
  EXPECT_FLOAT_EQ(wheel_zoom(1.0f, 20), 1.1f);
  EXPECT_FLOAT_EQ(wheel_zoom(1.0f, -60), 0.7f);
  EXPECT_FLOAT_EQ(wheel_zoom(7.9f, 200), 8.0f);
  EXPECT_FLOAT_EQ(wheel_zoom(0.11f, -180), 0.1f);

  const Extent frame{800, 600};
  // Both axes give 0.2: 800 / 4000 and 600 / 3000.
  EXPECT_FLOAT_EQ(effective_zoom(false, 0, Extent{4000, 3000}, frame), 0.2f);
  EXPECT_FLOAT_EQ(effective_zoom(false, 0, Extent{100, 100}, frame), 1.0f) << "fit never enlarges";
  EXPECT_FLOAT_EQ(effective_zoom(false, 0, Extent{0, 0}, frame), 1.0f);
  EXPECT_FLOAT_EQ(effective_zoom(true, 3, Extent{10, 10}, frame), 3.0f);
  EXPECT_FLOAT_EQ(effective_zoom(true, 3, std::nullopt, frame), 1.0f) << "not loaded";
  EXPECT_FLOAT_EQ(effective_zoom(true, 3, Extent{10, 10}, std::nullopt), 1.0f) << "not measured";
  EXPECT_EQ(zoom_percent(0.4567f), 46);
  // 0.125 is exact in binary, so this really is the 12.5 tie.
  EXPECT_EQ(zoom_percent(0.125f), 13) << "half away from zero";
  EXPECT_EQ(zoom_percent(8.0f), 800);
}

TEST(ImageZoom, ZoomKeepsTheCentreWithinTheScrollLimits) {
  // 1000 × 800 in 500 × 400 scrolled to the picture's centre, from 1.0 to 2.0.
  EXPECT_FLOAT_EQ(scroll_after_zoom(500, 1000, 1.0f, 2.0f, 250), 750);
  // The centre lies at (200 + 200) / 800 = 0.5 of the content; 0.5 * 1600 - 200 = 600.
  EXPECT_FLOAT_EQ(scroll_after_zoom(400, 800, 1.0f, 2.0f, 200), 600);
  // Smaller than the frame: nothing to scroll.
  EXPECT_FLOAT_EQ(scroll_after_zoom(500, 1000, 1.0f, 0.25f, 500), 0);
  // Near the end it stays inside the content.
  EXPECT_FLOAT_EQ(scroll_after_zoom(500, 1000, 2.0f, 1.0f, 1500), 500);
  EXPECT_FLOAT_EQ(scroll_after_zoom(500, 0, 1.0f, 2.0f, 0), 0) << "a picture of no pixels";
}

}  // namespace
}  // namespace korvane::explorer
