// A stacking row with a text input and a button, and with two lists: side by side while the
// row has their least widths, one under another narrower.
#include "shared/stacking_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <algorithm>

namespace korvane::shared {
namespace {

struct Row {
  QWidget window;
  StackingRow* layout = new StackingRow(&window, 8);
  QLineEdit* input = new QLineEdit(&window);
  QPushButton* button = new QPushButton(QStringLiteral("Choose program…"), &window);
  Row() {
    input->setMinimumWidth(200);
    layout->add_widget(input, 1);
    layout->add_widget(button);
    window.show();
  }
  void resize(int width) {
    window.resize(width, window.heightForWidth(width));
    layout->activate();
    QApplication::processEvents();
  }
};

TEST(StackingRow, SideBySideWhileEachHasItsLeastWidthElseOneUnderAnother) {
  Row row;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.window));
  const int button = row.button->sizeHint().width();
  const int least = 200 + 8 + button;
  struct Case {
    int width;
    bool beside;
  };
  for (const Case c : {Case{least + 150, true}, Case{least, true}, Case{least - 1, false}, Case{230, false}}) {
    SCOPED_TRACE(c.width);
    row.resize(c.width);
    EXPECT_EQ(row.layout->stacks(c.width), !c.beside);
    const QRect input = row.input->geometry(), pushed = row.button->geometry();
    if (c.beside) {
      EXPECT_EQ(pushed.top(), input.top()) << "on one line";
      EXPECT_EQ(pushed.width(), button) << "the button keeps its width";
      EXPECT_EQ(input.width(), c.width - 8 - button) << "the input takes the rest";
    } else {
      EXPECT_GT(pushed.top(), input.bottom()) << "the button under the input";
      EXPECT_EQ(input.width(), c.width) << "the stretched input across the row";
      EXPECT_EQ(pushed.width(), button);
      EXPECT_EQ(pushed.left(), 0);
    }
    EXPECT_LE(std::max(input.right(), pushed.right()), c.width - 1) << "nothing past the row";
    EXPECT_GE(row.window.height(), pushed.bottom() + 1) << "the row's height holds both";
  }
  // The row asks no more than its widest item: the dock can narrow it that far.
  EXPECT_EQ(row.layout->minimumSize().width(), std::max(200, button));
}

TEST(StackingRow, AHiddenItemTakesNoRoom) {
  Row row;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.window));
  row.button->hide();
  row.resize(220);
  EXPECT_FALSE(row.layout->stacks(220));
  EXPECT_EQ(row.input->width(), 220);
}

TEST(StackingRow, StretchedItemsShareTheRowByTheirFactors) {
  QWidget window;
  auto* layout = new StackingRow(&window, 10);
  auto* left = new QWidget(&window);
  auto* right = new QWidget(&window);
  left->setMinimumWidth(100);
  right->setMinimumWidth(100);
  layout->add_widget(left, 1);
  layout->add_widget(right, 1);
  window.resize(410, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  layout->activate();
  EXPECT_EQ(left->width(), 200);
  EXPECT_EQ(right->width(), 200);
  EXPECT_EQ(right->x(), 210);
}

}  // namespace
}  // namespace korvane::shared
