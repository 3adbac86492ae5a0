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
#include <vector>

#include "shared/flow_layout.h"

namespace korvane::shared {
namespace {

// An input that stretches, with a minimum of 200, and an unstretched button, 8 apart in a window
// without margins, so the window's width is the row's width.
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
  // The height is asked for the new width first, as a real parent would do; activating the layout
  // and running pending events make the geometries current before a test reads them.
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
  // The narrowest width that still holds both side by side: the input's minimum, the gap and the
  // whole button.
  const int least = 200 + 8 + button;
  struct Case {
    int width;
    bool beside;
  };
  // The cases sit on both sides of the switch: exactly the least width stays on one line, and one
  // pixel less stacks. The widest case shows where spare room goes, the 230 one that stacking
  // holds well below the limit.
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
    // QRect's right() and bottom() are the last pixel inside, so a rectangle ending at the row's
    // edge has right() equal to the width minus 1.
    EXPECT_LE(std::max(input.right(), pushed.right()), c.width - 1) << "nothing past the row";
    EXPECT_GE(row.window.height(), pushed.bottom() + 1) << "the row's height holds both";
  }
  // The row asks no more than its widest item: the dock can narrow it that far.
  EXPECT_EQ(row.layout->minimumSize().width(), std::max(200, button));
}

// A row of buttons that folds onto lines stands beside the input only whole, on one line;
// under the input it folds where the row is narrower than that line.
TEST(StackingRow, AnItemBesideOthersOnlyWholeStacksBeforeItShrinks) {
  QWidget window;
  auto* layout = new StackingRow(&window, 8);
  auto* input = new QLineEdit(&window);
  input->setMinimumWidth(100);
  auto* buttons = new QWidget(&window);
  auto* line = new FlowLayout(buttons, 6);
  std::vector<QPushButton*> shown;
  for (const char* text : {"Lock now", "Change password…", "Turn off…"}) {
    shown.push_back(new QPushButton(QString::fromUtf8(text), buttons));
    line->addWidget(shown.back());
  }
  layout->add_widget(input, 1);
  // With Whole the row counts the buttons at their preferred width, so it stacks before they would
  // have to fold beside the input.
  layout->add_widget(buttons, 0, StackingRow::Beside::Whole);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const int whole = buttons->sizeHint().width();
  const int widest =
      std::max({shown[0]->sizeHint().width(), shown[1]->sizeHint().width(), shown[2]->sizeHint().width()});
  struct Case {
    int width;
    bool beside;
    bool one_line;
  };
  // The first width just fits the input's 100, the gap of 8 and the unfolded buttons. One pixel
  // less puts the buttons below, where they have the row to themselves and still fit on one line.
  // The last has room for the widest button and 10 pixels more, so they fold.
  for (const Case c :
       {Case{100 + 8 + whole, true, true}, Case{100 + 8 + whole - 1, false, true}, Case{widest + 10, false, false}}) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, window.heightForWidth(c.width));
    layout->activate();
    QApplication::processEvents();
    EXPECT_EQ(layout->stacks(c.width), !c.beside);
    EXPECT_EQ(buttons->geometry().top() > input->geometry().bottom(), !c.beside);
    bool on_a_line = true;
    for (QPushButton* b : shown) {
      on_a_line = on_a_line && b->geometry().top() == shown.front()->geometry().top();
      EXPECT_EQ(b->width(), b->sizeHint().width()) << "a button keeps its width";
      // The buttons' geometry is relative to their own container, so the last pixel is mapped to
      // the window before it is compared with the row.
      EXPECT_LE(b->mapTo(&window, QPoint(b->width() - 1, 0)).x(), c.width - 1) << "nothing past the row";
    }
    EXPECT_EQ(on_a_line, c.one_line);
  }
}

TEST(StackingRow, AHiddenItemTakesNoRoom) {
  Row row;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.window));
  row.button->hide();
  // With the button shown the row would need 208 plus the button's width; hidden, it takes away
  // both its width and the gap, leaving only the input's 200 to fit in 220.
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
  // Of 410, the gap takes 10 and equal factors halve the other 400; the right item then starts at
  // 200 + 10.
  EXPECT_EQ(left->width(), 200);
  EXPECT_EQ(right->width(), 200);
  EXPECT_EQ(right->x(), 210);
}

}  // namespace
}  // namespace korvane::shared
