/*
 * Drives a shown LongTextView with simulated mouse, key and scroll bar input, then checks its
 * selection, the clipboard and how much text was laid out. LongTextViewWatch supplies what the
 * public interface lacks: the rectangle of the row at a text position, the first position in sight
 * and the running count of characters laid out. Both tests wait for the window to be exposed
 * before they measure.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <string>

#include "shared/long_text_view.h"
#include "shared/testing/long_text_view_watch.h"

namespace korvane::shared {
namespace {

using Watch = LongTextViewWatch;

// Only the height comes from the row; x is used as given, in the same coordinates.
QPoint middle_left(QRect row, int x) {
  return {x, row.center().y()};
}

// What the user selects with the mouse, or all at once, is what Ctrl+C copies, line breaks
// as the text has them.
TEST(LongTextView, TheMouseAndTheKeysSelectWhatCtrlCCopies) {
  LongTextView view;
  view.set_text(QStringLiteral("alpha beta gamma\nsecond line here"));
  view.resize(300, 120);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QWidget* area = view.viewport();
  const QFontMetrics metrics(view.font());
  const int left = LongTextView::kMargin;
  // The first line has 16 characters and its line break is position 16, so the second line starts
  // at 17.
  const QRect first = Watch::row_of(view, 0), second = Watch::row_of(view, 17);
  ASSERT_LT(first.bottom(), second.top()) << "each line has its own row";

  struct Case {
    const char* what;
    std::function<void()> act;
    const char* copied;
  };
  const Case cases[] = {
      {"a drag over two lines",
       [&] {
         QTest::mousePress(area, Qt::LeftButton, {}, middle_left(first, left + 1));
         QTest::mouseMove(area, middle_left(second, left + metrics.horizontalAdvance("second") + 1));
         QTest::mouseRelease(area, Qt::LeftButton, {},
                             middle_left(second, left + metrics.horizontalAdvance("second") + 1));
       },
       "alpha beta gamma\nsecond"},
      {"a double click on a word",
       [&] {
         // The width of "alpha b" puts the click between the "b" and the "e", inside the word to
         // be taken.
         QTest::mouseDClick(area, Qt::LeftButton, {}, middle_left(first, left + metrics.horizontalAdvance("alpha b")));
       },
       "beta"},
      {"Ctrl+A", [&] { QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier); }, "alpha beta gamma\nsecond line here"},
  };
  for (const auto& c : cases) {
    // The cases share one view and one clipboard, so a known text goes in first: a Ctrl+C that
    // copied nothing would leave "before" and fail.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    c.act();
    EXPECT_EQ(view.selected_text().toStdString(), c.copied) << c.what;
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.copied) << c.what;
  }
}

// A line of two million characters: only what comes into sight is laid out, the end is
// reached, and a new width keeps the same text in sight.
TEST(LongTextView, ALongLineIsLaidOutOnlyWhereItIsSeen) {
  QString text;
  for (int i = 0; text.size() < 2'000'000; ++i) text += QStringLiteral("word%1 ").arg(i);
  LongTextView view;
  view.resize(400, 200);
  view.set_text(text);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // 8 * 4096 = 32768 characters, against some 489 pieces for the whole text.
  const std::size_t bound = 8 * LongTextView::kPieceLength;
  EXPECT_LT(Watch::laid_out(view), bound);
  EXPECT_EQ(Watch::first_in_sight(view), 0);

  QScrollBar* bar = view.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // The count runs on from when the text was set, so each step is measured as a difference.
  std::size_t before = Watch::laid_out(view);
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  const QRect last = Watch::row_of(view, int(text.size()));
  EXPECT_GE(last.top(), 0);
  EXPECT_LE(last.bottom(), view.viewport()->height()) << "the end of the text is in sight";
  EXPECT_LT(Watch::laid_out(view) - before, bound);

  // The maximum is read again, since laying out the end may have replaced guessed heights and
  // changed the range.
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  const int shown = Watch::first_in_sight(view);
  ASSERT_GT(shown, 0);
  before = Watch::laid_out(view);
  view.resize(300, 200);
  QApplication::processEvents();
  const QRect row = Watch::row_of(view, shown);
  EXPECT_GE(row.top(), 0);
  // The row's top may lie below the view's top, but by less than one row.
  EXPECT_LT(row.top(), row.height()) << "the text in sight stays in sight";
  EXPECT_LT(Watch::laid_out(view) - before, bound);
}

}  // namespace
}  // namespace korvane::shared
