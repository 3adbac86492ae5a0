// A list whose rows change while it sits at the bottom, as a streaming answer's do: a row
// still in reach is updated in place, one pushed out of reach goes without an update and
// shows its new content when it comes back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <vector>

#include "shared/message_scroller.h"

namespace korvane::shared {
namespace {

constexpr int kRowHeight = 40;

struct List {
  List() {
    scroller.resize(300, 10 * kRowHeight);
    scroller.set_row_maker([this](int i, QWidget* parent) {
      auto* label = new QLabel(texts[std::size_t(i)], parent);
      label->setFixedHeight(kRowHeight);
      return label;
    });
    scroller.set_row_updater([this](int i, QWidget* widget) {
      updated.push_back(i);
      if (refuse) return false;
      static_cast<QLabel*>(widget)->setText(texts[std::size_t(i)]);
      return true;
    });
    scroller.show();
  }
  void add(int n) {
    for (int k = 0; k < n; ++k) texts.push_back(QString("row %1").arg(texts.size()));
    scroller.set_count(int(texts.size()));
  }
  QString shown(int i) const {
    auto* label = static_cast<QLabel*>(scroller.row(i));
    return label ? label->text() : QString();
  }

  MessageScroller scroller{"test-messages"};
  std::vector<QString> texts;
  std::vector<int> updated;
  bool refuse = false;
};

TEST(MessageScroller, AChangedRowIsUpdatedOnlyWhileItStaysInReach) {
  List list;
  list.add(30);
  const int last = 29;
  ASSERT_NE(list.scroller.row(last), nullptr);
  QWidget* const widget = list.scroller.row(last);

  // Changed in reach: the same widget shows the new text.
  list.texts[last] = "row 29, grown";
  list.scroller.update_later(last);
  EXPECT_EQ(list.updated, std::vector<int>{last});
  EXPECT_EQ(list.scroller.row(last), widget);
  EXPECT_EQ(list.shown(last), "row 29, grown");

  // Changed, then pushed out by many new rows in the same change: never updated, dropped.
  list.updated.clear();
  list.scroller.batch([&] {
    list.texts[last] = "row 29, done";
    list.scroller.update_later(last);
    list.add(100);
  });
  EXPECT_TRUE(list.updated.empty());
  EXPECT_EQ(list.scroller.row(last), nullptr);

  // Back in reach, it is made anew with what it holds now.
  list.scroller.verticalScrollBar()->setValue(last * kRowHeight);
  EXPECT_EQ(list.shown(last), "row 29, done");
  EXPECT_TRUE(list.updated.empty()) << "a row made anew needs no update";
}

TEST(MessageScroller, ARowItsUpdaterRefusesIsMadeAgain) {
  List list;
  list.add(5);
  QWidget* const widget = list.scroller.row(4);
  ASSERT_NE(widget, nullptr);
  list.refuse = true;
  list.texts[4] = "another kind of row";
  list.scroller.update_later(4);
  EXPECT_EQ(list.updated, std::vector<int>{4});
  ASSERT_NE(list.scroller.row(4), nullptr);
  EXPECT_NE(list.scroller.row(4), widget);
  EXPECT_EQ(list.shown(4), "another kind of row");
}

}  // namespace
}  // namespace korvane::shared
