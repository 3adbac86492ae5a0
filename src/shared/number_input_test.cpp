// The number input and the slider driven by keyboard and pointer.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "shared/number_input.h"
#include "shared/slider.h"

namespace korvane::shared {
namespace {

TEST(NumberInput, TypedDigitsAreTakenOnEnterAndStepsAtOnce) {
  QWidget window;
  auto* number = new NumberInput("font-size", 10, 28, 1, &window);
  std::vector<double> changes;
  number->on_change([&](double v) { changes.push_back(v); });
  // From the minimum of 10 this does move the value, but the input's `setting_` flag is up during
  // the call, so the handler stays silent.
  number->set_number(13);
  EXPECT_TRUE(changes.empty());
  window.show();
  number->setFocus();
  QTest::keyClick(number, Qt::Key_Up);
  EXPECT_EQ(changes, std::vector<double>{14});
  // With 14 selected, the digits replace it instead of being added to it.
  number->selectAll();
  QTest::keyClicks(number, "2");  // below the minimum while typed: no change yet
  QTest::keyClicks(number, "0");
  // Keyboard tracking is off, so the one change so far is still the 14 from the Up key; Enter then
  // takes 20.
  EXPECT_EQ(changes.size(), 1u);
  QTest::keyClick(number, Qt::Key_Return);
  EXPECT_EQ(changes, (std::vector<double>{14, 20}));
  // 0.01 and 0.1 are not whole but 1 is, so two shifts of the decimal point are counted; a step of
  // 1 needs none.
  EXPECT_EQ(NumberInput::decimals_for(0.01), 2);
  EXPECT_EQ(NumberInput::decimals_for(1), 0);
}

TEST(Slider, ChangesAndTheirEnd) {
  QWidget window;
  auto* slider = new Slider("opacity", 0, 100, 1, &window);
  // The window has no layout, so the size is set by hand; the pointer positions of the drag below
  // are measured against this width of 300.
  slider->setGeometry(0, 0, 300, 24);
  std::vector<std::string> events;
  slider->on_change([&](int v) { events.push_back("change " + std::to_string(v)); });
  slider->on_change_finished([&](int v) { events.push_back("done " + std::to_string(v)); });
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
  // Home left the value at 0 and the press is close to that end, so whether it already tells a
  // change is left open: the count below is a lower bound.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(3, y));
  QTest::mouseMove(slider, QPoint(150, y));
  QTest::mouseMove(slider, QPoint(220, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(220, y));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.starts_with("done"); }), 1);
  EXPECT_TRUE(events.back().starts_with("done"));
  // 220 of 300 is about 73 in a range of 100, which leaves a wide margin for how the slider maps
  // its ends.
  EXPECT_GT(slider->value(), 50);
  // A step that moves nothing, at the end of the range, tells nothing.
  events.clear();
  // The first End goes from the dragged value to 100; the second End and Right find it there
  // already and add no events.
  QTest::keyClick(slider, Qt::Key_End);
  QTest::keyClick(slider, Qt::Key_End);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(events, (std::vector<std::string>{"change 100", "done 100"}));
}

}  // namespace
}  // namespace korvane::shared
