// The slider driven by keyboard and pointer.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "shared/slider.h"

namespace korvane::shared {
namespace {

// Both handlers write into one list, so the order of changes and ends is checked along with their
// number.
TEST(Slider, ChangesAndTheirEnd) {
  QWidget window;
  auto* slider = new Slider("opacity", 0, 100, 1, &window);
  slider->setGeometry(0, 0, 300, 24);
  std::vector<std::string> events;
  slider->on_change([&](int v) { events.push_back("change " + std::to_string(v)); });
  slider->on_change_finished([&](int v) { events.push_back("done " + std::to_string(v)); });
  // Set with the handlers already in place: the list still being empty below shows that the
  // program's own values stay silent.
  slider->set_number(30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(events.empty());
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(events, (std::vector<std::string>{"change 31", "done 31"}));
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(events.back(), "done 0");

  // A drag tells every move and one end.
  events.clear();
  const int y = slider->height() / 2;
  // Home has left the value at 0, so the press at x = 3 lands at the thumb's end of the track.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(3, y));
  QTest::mouseMove(slider, QPoint(150, y));
  QTest::mouseMove(slider, QPoint(220, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(220, y));
  // At least one change and the end; how many changes come depends on the moves, so only the ends
  // are counted exactly.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.starts_with("done"); }), 1);
  EXPECT_TRUE(events.back().starts_with("done"));
  EXPECT_GT(slider->value(), 50);
  // A step that moves nothing, at the end of the range, tells nothing.
  events.clear();
  // The first End moves to 100 and tells both; the second, and Right after it, find the value at
  // the maximum already.
  QTest::keyClick(slider, Qt::Key_End);
  QTest::keyClick(slider, Qt::Key_End);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(events, (std::vector<std::string>{"change 100", "done 100"}));
}

}  // namespace
}  // namespace korvane::shared
