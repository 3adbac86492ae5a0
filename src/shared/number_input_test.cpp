// The number input driven by the keyboard.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "shared/number_input.h"

namespace korvane::shared {
namespace {

TEST(NumberInput, TypedDigitsAreTakenOnEnterAndStepsAtOnce) {
  QWidget window;
  auto* number = new NumberInput("font-size", 10, 28, 1, &window);
  std::vector<double> changes;
  number->on_change([&](double v) { changes.push_back(v); });
  number->set_number(13);
  EXPECT_TRUE(changes.empty());
  window.show();
  number->setFocus();
  QTest::keyClick(number, Qt::Key_Up);
  EXPECT_EQ(changes, std::vector<double>{14});
  number->selectAll();
  QTest::keyClicks(number, "2");  // below the minimum while typed: no change yet
  QTest::keyClicks(number, "0");
  EXPECT_EQ(changes.size(), 1u);
  QTest::keyClick(number, Qt::Key_Return);
  EXPECT_EQ(changes, (std::vector<double>{14, 20}));
  EXPECT_EQ(NumberInput::decimals_for(0.01), 2);
  EXPECT_EQ(NumberInput::decimals_for(1), 0);
}

}  // namespace
}  // namespace korvane::shared
