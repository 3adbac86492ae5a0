// Lists and tables of many rows, toasts and the theme: what must hold once there are
// 100,000 rows, several notices, or a switch from light to dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/qt_theme.h"
#include "shared/theme_kit.h"
#include "shared/badge.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/empty_state.h"
#include "shared/form_grid.h"
#include "shared/icon.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "shared/plain_text.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "ui/element_id.h"
#include "shared/testing/notices.h"

namespace korvane::shared {
namespace {

using namespace std::chrono_literals;

void apply_theme(bool dark) {
  static shared::ThemeKit kit;
  kit.switch_mode(dark);
  shared::apply_kit_to_qt(kit);
}

TEST(DataTable, HundredThousandRowsScrollToTheEnd) {
  DataTable table("rows");
  int asked = 0;
  RowsModel model({QStringLiteral("N"), QStringLiteral("Text")}, 100000, [&](int r, int c) {
    ++asked;
    return c == 0 ? QString::number(r) : QStringLiteral("row %1").arg(r);
  });
  table.setModel(&model);
  table.resize(600, 400);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  QApplication::processEvents();
  // Only the rows in sight are ever asked for.
  EXPECT_LT(asked, 2000);
  table.setFocus();
  table.setCurrentIndex(model.index(0, 0));
  QTest::keyClick(&table, Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(table.currentIndex().row(), 99999);
  auto* bar = table.verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  const int bottom = table.viewport()->height() - 2;
  EXPECT_EQ(table.indexAt(QPoint(5, bottom)).row(), 99999);
  // Every row has the same height, so the end is exactly rows × height away.
  EXPECT_EQ(table.verticalHeader()->length(), 100000 * table.verticalHeader()->defaultSectionSize());
  QTest::keyClick(&table, Qt::Key_Up);
  EXPECT_EQ(table.currentIndex().row(), 99998);
  std::optional<int> activated;
  table.on_activate([&](int row) { activated = row; });
  QTest::keyClick(&table, Qt::Key_Return);
  EXPECT_EQ(activated, 99998);
  EXPECT_LT(asked, 6000);
}

// The pointer over one cell of a table lights up its whole row, and only that row.
TEST(DataTable, ThePointerMarksTheWholeRow) {
  apply_theme(false);
  DataTable table("rows");
  RowsModel model({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 3,
                  [](int, int) { return QString(); });
  table.setModel(&model);
  table.resize(600, 300);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  const auto colour_at = [&](int row, int column) {
    const QRect cell = table.visualRect(model.index(row, column));
    return table.viewport()->grab().toImage().pixelColor(cell.center());
  };
  const QColor plain = colour_at(1, 2);
  QTest::mouseMove(table.viewport(), table.visualRect(model.index(1, 0)).center());
  QApplication::processEvents();
  EXPECT_NE(colour_at(1, 2), plain) << "the row's far cell";
  EXPECT_EQ(colour_at(1, 0), colour_at(1, 2));
  EXPECT_EQ(colour_at(0, 2), plain) << "another row";
}

// A right-aligned title ends before the sort arrow of its column: the arrow never covers
// its last letter, in English or Japanese.
TEST(DataTable, TheSortArrowLeavesARightAlignedTitleWhole) {
  apply_theme(true);
  struct RightTitles : RowsModel {
    using RowsModel::RowsModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
      if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return RowsModel::headerData(section, orientation, role);
    }
  };
  for (const QString& title : {QStringLiteral("Size"), QStringLiteral("サイズ")}) {
    DataTable table("rows");
    RightTitles model({QStringLiteral("Name"), title}, 1, [](int, int) { return QString(); });
    table.setModel(&model);
    table.resize(600, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    auto* header = table.horizontalHeader();
    header->setSortIndicator(1, Qt::DescendingOrder);
    const auto looks = [&](bool titled, bool sorted) {
      model.set_headers({QStringLiteral("Name"), titled ? title : QString()});
      header->setSortIndicatorShown(sorted);
      QApplication::processEvents();
      return header->grab().toImage();
    };
    // The columns of the section where two looks differ, from left to right.
    const auto differing = [&](const QImage& a, const QImage& b) {
      std::vector<int> columns;
      const int left = header->sectionViewportPosition(1);
      for (int x = left; x < left + header->sectionSize(1); ++x)
        for (int y = 0; y < a.height(); ++y)
          if (a.pixel(x, y) != b.pixel(x, y)) {
            columns.push_back(x);
            break;
          }
      return columns;
    };
    const QImage bare = looks(false, false);
    const QImage arrow = looks(false, true);
    const QImage both = looks(true, true);
    const std::vector<int> arrow_columns = differing(bare, arrow);
    const std::vector<int> title_columns = differing(arrow, both);
    ASSERT_FALSE(arrow_columns.empty()) << "the arrow is drawn";
    ASSERT_FALSE(title_columns.empty()) << "the title is drawn";
    EXPECT_LT(title_columns.back(), arrow_columns.front()) << title.toStdString();
  }
}

// A column given a width too narrow for its title grows to the title as the styled header
// draws it, in small text, left or right aligned, and again when the title changes.
TEST(DataTable, AColumnGrowsToItsTitleAsDrawn) {
  apply_theme(false);
  struct AlignedTitles : RowsModel {
    using RowsModel::RowsModel;
    Qt::Alignment align = Qt::AlignLeft;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
      if (role == Qt::TextAlignmentRole) return QVariant::fromValue(align | Qt::AlignVCenter);
      return RowsModel::headerData(section, orientation, role);
    }
  };
  for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight}) {
    DataTable table("rows");
    AlignedTitles model({QStringLiteral("Name"), QStringLiteral("Port"), QStringLiteral("End")}, 1,
                        [](int, int) { return QString(); });
    model.align = align;
    table.setModel(&model);
    table.set_header_text_size("xsmall");
    table.set_column_width(1, 20);
    table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table.resize(700, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    auto* header = table.horizontalHeader();
    for (const QString& title : {QStringLiteral("Port"), QStringLiteral("ポート"), QStringLiteral("Time left"),
                                 QStringLiteral("剩余时间 (估计)")}) {
      model.set_headers({QStringLiteral("Name"), title, QStringLiteral("End")});
      EXPECT_TRUE(testsupport::title_drawn_whole(*header, 1)) << title.toStdString();
    }
  }
}

// A column the user drags narrower than its title, or one the table's edge cuts, draws its
// title shortened with "…", down to "…" alone, inside what shows of it, left or right aligned.
// Scrolled sideways, the header shows on the screen what it draws afresh: no half title left
// from where a column was cut before.
TEST(DataTable, AScrolledHeaderShowsItsTitlesWhole) {
  testing::ThemeForATest theme;
  theme.use(false);
  DataTable table("rows");
  RowsModel model({QStringLiteral("Name"), QStringLiteral("Permissions"), QStringLiteral("Modified")}, 1,
                  [](int, int) { return QString(); });
  table.setModel(&model);
  auto* header = table.horizontalHeader();
  header->setStretchLastSection(false);
  for (int c = 0; c < 3; ++c) header->resizeSection(c, 220);
  table.resize(330, 200);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  QApplication::processEvents();
  for (const int value : {60, 150, 260}) {
    SCOPED_TRACE(value);
    table.horizontalScrollBar()->setValue(value);
    QApplication::processEvents();
    const QImage shown = table.screen()->grabWindow(table.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(header->mapTo(&table, QPoint(0, 0)), header->size());
    const QImage fresh = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage on_screen = shown.copy(area).scaled(fresh.size());
    EXPECT_TRUE(on_screen == fresh) << "the header on the screen is not what it draws";
  }
}

TEST(DataTable, ANarrowColumnDrawsAtLeastAnEllipsis) {
  struct AlignedTitles : RowsModel {
    using RowsModel::RowsModel;
    Qt::Alignment align = Qt::AlignLeft;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
      if (role == Qt::TextAlignmentRole) return QVariant::fromValue(align | Qt::AlignVCenter);
      return RowsModel::headerData(section, orientation, role);
    }
  };
  testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight}) {
      DataTable table("rows");
      AlignedTitles model({QStringLiteral("Name"), QStringLiteral("Transferred"), QStringLiteral("Speed")}, 1,
                          [](int, int) { return QString(); });
      model.align = align;
      table.setModel(&model);
      auto* header = table.horizontalHeader();
      header->setStretchLastSection(false);
      header->setSectionResizeMode(QHeaderView::Interactive);
      header->resizeSection(0, 120);
      header->resizeSection(1, 160);
      header->resizeSection(2, 160);
      table.resize(600, 200);
      table.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
      const int least =
          QFontMetrics(header->font()).horizontalAdvance(QStringLiteral("\u2026")) + 2 * kit_style().px(0.5) + 2;
      // The drag of the column's right edge, as far left as it goes; then the table's own edge.
      const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
      const int y = header->height() / 2;
      QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
      QTest::mouseMove(header->viewport(), QPoint(edge - 150, y));
      QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 150, y));
      ASSERT_LT(header->sectionSize(1), 60) << "the drag narrowed the column";
      const int cut = header->sectionViewportPosition(2) + least + 4;
      for (const int width : {600, cut + table.frameWidth() * 2}) {
        SCOPED_TRACE(std::to_string(width) + " px, " + (align & Qt::AlignRight ? "right" : "left") +
                     (dark ? ", dark" : ", light"));
        table.resize(width, 200);
        QApplication::processEvents();
        const auto texts = testsupport::drawn_texts(*header);
        const int end = header->viewport()->width();
        for (int c : {1, 2}) {
          const int left = header->sectionViewportPosition(c);
          const int right = std::min(left + header->sectionSize(c), end);
          if (right - left < least) continue;
          const QString title = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
          QString text;
          for (const auto& t : texts) {
            if (t.box.center().x() < left || t.box.center().x() >= right) continue;
            text += t.text;
            EXPECT_GE(t.box.left(), left - 0.5) << title.toStdString();
            EXPECT_LE(t.box.right(), right + 0.5) << title.toStdString();
          }
          EXPECT_TRUE(text == title || (text.endsWith(QChar(0x2026)) && title.startsWith(text.chopped(1))))
              << title.toStdString() << " in " << right - left << " px drawn as \"" << text.toStdString() << '"';
        }
      }
    }
  }
}

TEST(ListView, EndKeyAndUniformRows) {
  ListView list("items");
  RowsModel model({QStringLiteral("Item")}, 100000, [](int r, int) { return QStringLiteral("item %1").arg(r); });
  list.setModel(&model);
  list.resize(300, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  EXPECT_TRUE(list.uniformItemSizes());
  list.setFocus();
  list.setCurrentIndex(model.index(0, 0));
  QTest::keyClick(&list, Qt::Key_End);
  QApplication::processEvents();
  EXPECT_EQ(list.currentIndex().row(), 99999);
  EXPECT_TRUE(list.viewport()->rect().intersects(list.visualRect(list.currentIndex())));
}

TEST(Notifications, StackNewestHighestAndExpire) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("first"), std::nullopt, 150ms});
  push_notification(&window, {NotificationKind::Warning, {}, QStringLiteral("second"), std::nullopt, 0ms});
  push_notification(&window, {NotificationKind::Success, {}, QStringLiteral("<b>third</b>"), "saved", 0ms});
  NotificationArea* area = notification_area(&window);
  EXPECT_EQ(area, notification_area(&window));
  auto toasts = shared::testing::toasts(area);
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_LT(toasts[2]->geometry().bottom(), toasts[1]->geometry().top());
  EXPECT_LT(toasts[1]->geometry().bottom(), toasts[0]->geometry().top());
  // The area sits in the window's top-right corner, above everything else.
  EXPECT_LE(area->geometry().right(), window.width());
  EXPECT_GT(area->geometry().right(), window.width() - 40);
  EXPECT_LT(area->geometry().top(), 40);
  auto* message = ui::find_element<QLabel>(toasts[2], "notification-message");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  // The same id replaces, in the newest place.
  push_notification(&window, {NotificationKind::Success, {}, QStringLiteral("again"), "saved", 0ms});
  toasts = shared::testing::toasts(area);
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[2]->notification().message, "again");
  EXPECT_LT(toasts[2]->geometry().bottom(), toasts[1]->geometry().top());
  // The first expires by itself; the others stay.
  QTRY_COMPARE_WITH_TIMEOUT(shared::testing::toasts(area).size(), std::size_t(2), 3000);
  EXPECT_EQ(shared::testing::toasts(area)[0]->notification().message, "second");
  QTest::mouseClick(ui::find_element(shared::testing::toasts(area)[0], "notification-close"), Qt::LeftButton);
  ASSERT_EQ(shared::testing::toasts(area).size(), 1u);
  dismiss_notification(&window, "saved");
  EXPECT_TRUE(shared::testing::toasts(area).empty());
  EXPECT_FALSE(area->isVisible());
}

// A long notice stands as much longer as its further words take to read: raised before a
// short one of the same time, it is still shown once the short one has gone.
TEST(Notifications, ALongNoticeStandsLongEnoughToBeRead) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString long_text = QStringLiteral(
      "The bucket isn't available for now: the endpoint answered 503 Service Unavailable three times in a row, "
      "so the connection test stopped. Check the endpoint, its region and the network, then test again.");
  push_notification(&window, {NotificationKind::Error, QStringLiteral("Couldn't connect"), long_text, "long", 300ms});
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("Saved"), "short", 300ms});
  NotificationArea* area = notification_area(&window);
  const auto shown = [&](const QString& message) {
    const auto toasts = shared::testing::toasts(area);
    return std::any_of(toasts.begin(), toasts.end(), [&](Toast* t) { return t->notification().message == message; });
  };
  ASSERT_TRUE(shown(long_text));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("Saved")); }, 20000));
  EXPECT_TRUE(shown(long_text)) << "gone with the short one";
  dismiss_notification(&window, "long");
}

TEST(Notifications, TheGapsBetweenToastsLetClicksThrough) {
  QWidget window;
  window.resize(800, 600);
  auto* under = new QPushButton(&window);
  under->setGeometry(window.rect());
  int clicks = 0;
  QObject::connect(under, &QPushButton::clicked, [&] { ++clicks; });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("first"), std::nullopt, 0ms});
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("second"), std::nullopt, 0ms});
  NotificationArea* area = notification_area(&window);
  const auto toasts = shared::testing::toasts(area);
  ASSERT_EQ(toasts.size(), 2u);
  // The newest stands above.
  const QRect first = toasts[1]->geometry();
  const QRect second = toasts[0]->geometry();
  ASSERT_LT(first.bottom() + 1, second.top());
  // Through the window, as the pointer's clicks come: the gap reaches the button, a toast does not.
  const QPoint gap = area->mapTo(&window, QPoint(first.center().x(), (first.bottom() + second.top()) / 2));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, gap);
  EXPECT_EQ(clicks, 1);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, area->mapTo(&window, first.center()));
  EXPECT_EQ(clicks, 1);
}

// Bars of controls along the top (a title bar, and a tab strip under it) and along the right
// edge: the toasts keep clear of them while they show, and take the room back when they go.
// A bar further down the window is not along its top.
TEST(Notifications, KeepClearOfTheMarkedBars) {
  QWidget window;
  window.resize(800, 600);
  auto* title = new QWidget(&window);
  title->setGeometry(0, 0, 800, 36);
  auto* strip = new QWidget(&window);
  strip->setGeometry(200, 36, 300, 24);
  auto* lower = new QWidget(&window);
  lower->setGeometry(0, 300, 800, 24);
  auto* column = new QWidget(&window);
  column->setGeometry(740, 36, 60, 564);
  for (QWidget* bar : {title, strip, lower}) mark_toast_bar(bar, ToastBar::Top);
  mark_toast_bar(column, ToastBar::Right);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("clear"), std::nullopt, 0ms});
  NotificationArea* area = notification_area(&window);
  const QRect at = area->geometry();
  EXPECT_GE(at.top(), 60);
  EXPECT_LT(at.top(), 100);
  EXPECT_LT(at.right(), 740);
  EXPECT_GT(at.right(), 700);
  // The strip and the column go: the toast moves up and right.
  strip->hide();
  column->hide();
  QApplication::processEvents();
  EXPECT_GE(area->geometry().top(), 36);
  EXPECT_LT(area->geometry().top(), 60);
  EXPECT_GT(area->geometry().right(), 760);
}

// A failure's title names what failed, and names can be long: all of it must be shown.
TEST(Notifications, ALongTitleIsShownWhole) {
  // The kit's heading font, which only the theme's style sheet gives.
  apply_theme(false);
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString titles[] = {
      QStringLiteral("Port forward \u201cdatabase tunnel through the staging bastion host\u201d stopped"),
      QString::fromUtf8("端口转发“23021 ← localhost:23026 通过跳板机的数据库隧道”已停止"),
  };
  for (const QString& text : titles) {
    push_notification(&window, {NotificationKind::Error, text, QStringLiteral("The port is in use"), "long", 0ms});
    NotificationArea* area = notification_area(&window);
    ASSERT_EQ(shared::testing::toasts(area).size(), 1u);
    Toast* toast = shared::testing::toasts(area)[0];
    QApplication::processEvents();
    auto* title = ui::find_element<QLabel>(toast, "notification-title");
    ASSERT_TRUE(title);
    EXPECT_LE(title->geometry().right(), toast->contentsRect().right()) << text.toStdString();
    const QRect needed =
        QFontMetrics(title->font()).boundingRect(QRect(0, 0, title->width(), 10000), Qt::TextWordWrap, text);
    EXPECT_LE(needed.height(), title->height()) << text.toStdString();
    EXPECT_LE(needed.width(), title->width()) << text.toStdString();
  }
}

// Each kind of toast is marked in its own colour (its icon and its edge); a plain one in none.
TEST(Notifications, APlainToastCarriesNoTypeMark) {
  apply_theme(false);
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const std::pair<NotificationKind, const char*> kinds[] = {
      {NotificationKind::Info, "info"},       {NotificationKind::Success, "success"},
      {NotificationKind::Warning, "warning"}, {NotificationKind::Error, "danger"},
      {NotificationKind::Plain, nullptr},
  };
  for (const auto& [kind, tone] : kinds) {
    push_notification(&window, {kind, QStringLiteral("web1: Bell"), QStringLiteral("done"), "kind", 0ms});
    QApplication::processEvents();
    const QImage drawn = shared::testing::toasts(notification_area(&window)).at(0)->grab().toImage();
    for (const char* mark : {"info", "success", "warning", "danger"}) {
      const int marked = testing::pixels_near(drawn, tone_color(mark));
      if (tone && std::string_view(mark) == tone)
        EXPECT_GT(marked, 20) << mark;
      else
        EXPECT_EQ(marked, 0) << mark << " on the toast of " << (tone ? tone : "plain");
    }
  }
}

TEST(Notifications, PointerKeepsAToast) {
  QWidget window;
  window.resize(600, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("read me"), std::nullopt, 100ms});
  Toast* toast = shared::testing::toasts(notification_area(&window)).at(0);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(toast, &enter);
  // Three times the toast's time: the time is the point, the pointer must keep it.
  QTest::qWait(300);
  EXPECT_EQ(shared::testing::toasts(notification_area(&window)).size(), 1u);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(toast, &leave);
  QTRY_VERIFY_WITH_TIMEOUT(shared::testing::toasts(notification_area(&window)).empty(), 3000);
}

// A small window holds as many notices as it has room for, newest first; the older ones wait
// unseen with their time stopped and show, with their whole time, once the newer ones go.
TEST(Notifications, ThoseWithNoRoomWaitUntilTheNewerGo) {
  QWidget window;
  window.resize(600, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  push_notification(&window, {NotificationKind::Error, {}, QStringLiteral("oldest"), std::nullopt, 100ms});
  for (const char* text : {"older", "newer", "newest"})
    push_notification(&window, {NotificationKind::Error, {}, QString::fromUtf8(text), std::nullopt, 0ms});
  NotificationArea* area = notification_area(&window);
  const auto drawn = [&] {
    std::vector<Toast*> out;
    for (Toast* t : shared::testing::toasts(area)) {
      if (!t->isVisible()) continue;
      EXPECT_TRUE(window.rect().contains(QRect(t->mapTo(&window, QPoint()), t->size())))
          << t->notification().message.toStdString();
      out.push_back(t);
    }
    return out;
  };
  const auto shows = [&](const char* text) {
    return std::ranges::any_of(drawn(), [&](Toast* t) { return t->notification().message == text; });
  };
  ASSERT_TRUE(shows("newest"));
  ASSERT_FALSE(shows("oldest")) << "four notices do not fit a window 120 px high";
  // Three times its time: waiting, it is still there.
  QTest::qWait(300);
  ASSERT_EQ(shared::testing::toasts(area).size(), 4u);
  for (int closed = 0; closed < 3 && !shows("oldest"); ++closed) {
    QTest::mouseClick(ui::find_element(drawn().back(), "notification-close"), Qt::LeftButton);
  }
  EXPECT_TRUE(shows("oldest"));
  QTRY_VERIFY_WITH_TIMEOUT(!shows("oldest"), 5000);
}

// Inside a focused button's ring.
QColor centre_colour(QWidget* w) {
  const QImage image = w->grab().toImage();
  return image.pixelColor(image.width() / 2, 3);
}

// A notice that leads somewhere runs its click from its message line as from its title, the
// press and release coming through the window as the pointer's do; a notice that leads nowhere
// keeps its message selectable.
TEST(Notifications, AClickOnTheMessageRunsTheNotice) {
  apply_theme(false);
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int clicks = 0;
  Notification leads{NotificationKind::Plain, QStringLiteral("Build"), QStringLiteral("Done here"), "leads", 0ms};
  leads.on_click = [&] { ++clicks; };
  push_notification(&window, leads);
  push_notification(&window, {NotificationKind::Info, {}, QStringLiteral("Copied"), "plain", 0ms});
  const auto toasts = shared::testing::toasts(notification_area(&window));
  ASSERT_EQ(toasts.size(), 2u);
  auto* message = ui::find_element<QLabel>(toasts[0], "notification-message");
  ASSERT_TRUE(message);
  for (const QString& id : {QStringLiteral("notification-message"), QStringLiteral("notification-title")}) {
    auto* line = toasts[0]->findChild<QWidget*>(id);
    ASSERT_TRUE(line);
    const int before = clicks;
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, line->mapTo(&window, line->rect().center()));
    EXPECT_EQ(clicks, before + 1) << id.toStdString();
  }
  auto* plain = ui::find_element<QLabel>(toasts[1], "notification-message");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// A tinted badge wears its tone's colour: the text in it, the fill at 12 % and the edge at
// 30 %, over the page in both themes.
TEST(Badge, ATintWearsItsTonesColour) {
  testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const char* tone : {"success", "warning", "danger", "muted"}) {
      QWidget page;
      auto* layout = new QVBoxLayout(&page);
      auto* badge = new Badge("b", QStringLiteral("Detached"), BadgeVariant::tinted(tone));
      layout->addWidget(badge);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      EXPECT_EQ(testing::tint_fault(badge, tone_color(tone)), "") << tone << (dark ? " dark" : " light");
    }
  }
}

TEST(Theme, SwitchingRestylesEveryKitWidget) {
  apply_theme(false);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* primary = new Button("p", QStringLiteral("Go"), ButtonVariant::Primary);
  auto* badge = new Badge("b", QStringLiteral("ok"), BadgeVariant::Neutral);
  auto* table = new DataTable("t");
  RowsModel model({QStringLiteral("A")}, 2, [](int, int) { return QStringLiteral("x"); });
  table->setModel(&model);
  // Below the rows the view shows its own background.
  auto empty_area = [table] { return table->grab().toImage().pixelColor(table->width() / 2, table->height() - 6); };
  layout->addWidget(primary);
  layout->addWidget(badge);
  layout->addWidget(table);
  page.resize(300, 300);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  const KitStyle light = kit_style();
  EXPECT_FALSE(light.dark);
  const QColor light_button = centre_colour(primary);
  const QColor light_badge = centre_colour(badge);
  const QColor light_table = empty_area();
  apply_theme(true);
  QApplication::processEvents();
  EXPECT_TRUE(kit_style().dark);
  EXPECT_EQ(centre_colour(primary), kit_style().color("primary.background"));
  EXPECT_NE(centre_colour(primary), light_button);
  EXPECT_NE(centre_colour(badge), light_badge);
  EXPECT_NE(empty_area(), light_table);
  EXPECT_EQ(empty_area(), kit_style().color("list.background"));
  apply_theme(false);
  QApplication::processEvents();
  EXPECT_EQ(centre_colour(primary), light_button);
}

// An invalid field's border is the danger colour with the focus in it too, in both themes:
// the focus ring does not hide that what was typed is wrong.
TEST(Theme, AnInvalidFieldKeepsItsDangerBorderWithTheFocus) {
  for (const bool dark : {false, true}) {
    apply_theme(dark);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* field = new TextInput("field", QStringLiteral("Port"));
    layout->addWidget(field);
    page.resize(300, 80);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    field->set_invalid(true);
    QApplication::processEvents();
    const QColor left_edge = field->grab().toImage().pixelColor(0, field->height() / 2);
    EXPECT_EQ(left_edge, kit_style().color("danger.background")) << dark << " " << left_edge.name().toStdString();
    field->set_invalid(false);
    QApplication::processEvents();
    EXPECT_EQ(field->grab().toImage().pixelColor(0, field->height() / 2), kit_style().color("ring")) << dark;
  }
}

// A checked ghost button (a mode that is on) is drawn selected, in both themes; unchecked it
// shows what is under it.
TEST(Theme, ACheckedGhostButtonIsDrawnSelected) {
  for (const bool dark : {false, true}) {
    apply_theme(dark);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* button = new Button("mode", QStringLiteral("Fit to window"), ButtonVariant::Ghost);
    button->setCheckable(true);
    layout->addWidget(button);
    page.resize(300, 80);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const auto corner = [button] { return button->grab().toImage().pixelColor(3, button->height() / 2); };
    const QColor off = corner();
    button->setChecked(true);
    QApplication::processEvents();
    EXPECT_EQ(corner(), kit_style().color("list.active.background")) << dark;
    EXPECT_NE(corner(), off) << dark;
    const QColor selected = corner();
    // The pointer over it still shows, in both themes.
    page.activateWindow();
    QTest::mouseMove(button, button->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }));
    EXPECT_NE(corner(), selected) << dark;
    QTest::mouseMove(&page, QPoint(page.width() - 2, page.height() - 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->underMouse(); }));
    button->setChecked(false);
    QApplication::processEvents();
    EXPECT_EQ(corner(), off) << dark;
  }
}

// Two buttons on a shown page, the focus moved from the first onto the second with Tab;
// `unfocused` is how the second drew before it. `tabbed` says whether all of it happened.
// The contrast ratio of two colours, as the accessibility guidelines reckon it.
double contrast(const QColor& a, const QColor& b) {
  const auto lum = [](const QColor& c) {
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const double la = lum(a), lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TabbedButton {
  QWidget page;
  Button* before = nullptr;
  Button* button = nullptr;
  QImage unfocused;
  bool tabbed = false;

  TabbedButton(const QString& first, const QString& second, ButtonVariant variant) {
    auto* layout = new QVBoxLayout(&page);
    before = new Button("before", first, ButtonVariant::Outline);
    button = new Button("tabbed", second, variant);
    layout->addWidget(before);
    layout->addWidget(button);
    page.resize(300, 100);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page)) return;
    page.activateWindow();
    before->setFocus();
    if (!QTest::qWaitFor([&] { return before->hasFocus(); })) return;
    unfocused = button->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    tabbed = button->hasFocus();
    QApplication::processEvents();
  }
};

// A button reached with Tab shows the kit's focus ring at its edge and nothing more: no
// dotted frame drawn inside it, in both themes.
TEST(Theme, ATabbedButtonShowsOnlyTheRing) {
  for (const bool dark : {false, true}) {
    apply_theme(dark);
    TabbedButton t(QStringLiteral("Lock now"), QStringLiteral("Change password\u2026"), ButtonVariant::Outline);
    ASSERT_TRUE(t.tabbed);
    Button* button = t.button;
    const QImage& unfocused = t.unfocused;
    const QImage focused = button->grab().toImage();
    EXPECT_EQ(focused.pixelColor(0, button->height() / 2), kit_style().color("foreground")) << dark;
    // Inside the border and its rounded corners the focused button is drawn as the unfocused one.
    const int inset = kit_style().px(0.5);
    int differing = 0;
    for (int y = inset; y < focused.height() - inset; ++y)
      for (int x = inset; x < focused.width() - inset; ++x) differing += focused.pixel(x, y) != unfocused.pixel(x, y);
    EXPECT_EQ(differing, 0) << dark;
  }
}

// The ring of a button reached with Tab is plain to see in both themes, whatever the fill:
// two pixels at its edge that stand out from the page, kept off the fill by a pixel that
// stands out from the ring; the button that lost the focus draws none.
TEST(Theme, AFocusedButtonsRingStandsOutInBothThemes) {
  for (const bool dark : {false, true}) {
    apply_theme(dark);
    for (const ButtonVariant variant : {ButtonVariant::Primary, ButtonVariant::Secondary, ButtonVariant::Outline,
                                        ButtonVariant::Ghost, ButtonVariant::Danger}) {
      SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + std::to_string(int(variant)));
      TabbedButton t(QStringLiteral("Cancel"), QStringLiteral("Connect"), variant);
      ASSERT_TRUE(t.tabbed);
      Button* before = t.before;
      Button* button = t.button;
      const QImage& unfocused = t.unfocused;
      const QImage drawn = t.page.grab().toImage();
      const QPoint at = button->geometry().topLeft();
      const QColor around = drawn.pixelColor(at + QPoint(-3, button->height() / 2));
      const QColor face = drawn.pixelColor(at + QPoint(button->width() / 4, button->height() / 2));
      const QPoint edges[] = {{0, button->height() / 2},
                              {1, button->height() / 2},
                              {button->width() - 1, button->height() / 2},
                              {button->width() / 4, 0},
                              {button->width() / 4, button->height() - 2}};
      const QColor ring = drawn.pixelColor(at + QPoint(0, button->height() / 2));
      for (const QPoint& p : edges) {
        EXPECT_EQ(drawn.pixelColor(at + p), ring) << p.x() << "," << p.y();
        EXPECT_GE(contrast(drawn.pixelColor(at + p), around), 3.0) << p.x() << "," << p.y();
      }
      const QColor gap = drawn.pixelColor(at + QPoint(2, button->height() / 2));
      EXPECT_GE(contrast(ring, gap), 3.0) << "the gap";
      EXPECT_GE(std::max(contrast(ring, face), contrast(gap, face)), 3.0) << "apart from the fill";
      // Shift+Tab back: the ring goes with the focus.
      QTest::keyClick(button, Qt::Key_Backtab, Qt::ShiftModifier);
      ASSERT_TRUE(before->hasFocus());
      QApplication::processEvents();
      EXPECT_EQ(button->grab().toImage(), unfocused);
    }
  }
}

// A text's tone and size changed after it is shown draw at once, in both themes: a failure
// shown where a quiet line stood is read in the danger colour, not the old grey.
TEST(Theme, ARoleChangedOnAShownLabelIsDrawn) {
  for (const bool dark : {false, true}) {
    apply_theme(dark);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* label = new QLabel(QStringLiteral("Could not check for updates"));
    set_text_size(label, "title");
    set_tone(label, "muted");
    layout->addWidget(label);
    page.resize(400, 100);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QColor danger = tone_color("danger");
    const QColor muted = tone_color("muted");
    EXPECT_EQ(testing::pixels_within(label, danger), 0) << dark;
    EXPECT_GT(testing::pixels_within(label, muted), 0) << dark;
    const int height = label->sizeHint().height();
    set_tone(label, "danger");
    EXPECT_GT(testing::pixels_within(label, danger), 0) << dark;
    EXPECT_EQ(testing::pixels_within(label, muted, 10), 0) << dark;
    set_text_size(label, "xsmall");
    EXPECT_LT(label->sizeHint().height(), height) << dark;
  }
}

TEST(PlainText, ItemTooltipsAreNotMarkup) {
  apply_theme(false);
  DataTable table("tips");
  RowsModel model({QStringLiteral("A")}, 3, [](int, int) { return QStringLiteral("x"); });
  model.set_tooltip([](int, int) { return QStringLiteral("<img src=\"file:///etc/passwd\">"); });
  table.setModel(&model);
  table.resize(300, 200);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  const QRect cell = table.visualRect(model.index(0, 0));
  QHelpEvent help(QEvent::ToolTip, cell.center(), table.viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(table.viewport(), &help);
  QLabel* tip = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) tip = qobject_cast<QLabel*>(w);
  ASSERT_TRUE(tip);
  EXPECT_FALSE(tip->text().contains(QStringLiteral("<img")));
  EXPECT_TRUE(tip->text().contains(QStringLiteral("&lt;img")));
}

// The wrapped label's kept heights follow what they depend on: each answer is the one a
// fresh label with the same text, font and margins gives.
TEST(PlainText, WrappedLabelHeightsFollowTextFontAndMargins) {
  QLabel* wrapped = wrapped_label(QStringLiteral("a few words that wrap onto more lines when narrow"));
  const auto fresh = [&] {
    auto label = std::make_unique<QLabel>(wrapped->text());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(wrapped->font());
    label->setContentsMargins(wrapped->contentsMargins());
    return label;
  };
  QFont big = wrapped->font();
  big.setPixelSize(30);
  const std::function<void()> changes[] = {
      [] {},
      [&] { set_plain_text(wrapped, QStringLiteral("short")); },
      [&] { set_plain_text(wrapped, QStringLiteral("a longer text again, with many more words in it than before")); },
      [&] { wrapped->setFont(big); },
      [&] { wrapped->setContentsMargins(40, 0, 0, 0); },
  };
  for (std::size_t step = 0; step < std::size(changes); ++step) {
    changes[step]();
    for (int width : {60, 150, 400, 60, 150})
      EXPECT_EQ(wrapped->heightForWidth(width), fresh()->heightForWidth(width))
          << "step " << step << " width " << width;
  }
  delete wrapped;
}

// A notice's long address is broken after one of its "/", "." or "-" where one falls on the
// line, never inside "com"; its sentence still breaks between words.
TEST(PlainText, ANoticeBreaksALongAddressAfterItsMarks) {
  const QString text = QStringLiteral(
      "The endpoint starts with https:// or http://, such as Cloudflare R2\u2019s "
      "https://<ACCOUNT_ID>.r2.cloudflarestorage.com.");
  std::unique_ptr<QLabel> label(breaking_label(text));
  for (int width : {150, 180, 210, 240, 270, 300}) {
    SCOPED_TRACE(width);
    label->resize(width, label->heightForWidth(width));
    const QStringList lines = testsupport::drawn_lines(*label);
    ASSERT_GT(lines.size(), 1);
    qsizetype at = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      QString line = lines[i];
      line = line.trimmed();
      while (at < text.size() && text[at].isSpace()) ++at;
      ASSERT_EQ(text.mid(at, line.size()), line) << lines.join(u'|').toStdString();
      at += line.size();
      if (i + 1 == lines.size()) break;
      const bool between_words = at < text.size() && text[at].isSpace();
      const bool after_mark = QStringLiteral("/.-").contains(line.back());
      EXPECT_TRUE(between_words || after_mark) << "line " << i << ": " << lines.join(u'|').toStdString();
    }
    EXPECT_EQ(at, text.size());
  }
}

// A note under a form (its fields' descriptions, a dialog's notes) in Japanese never ends on
// a line of one letter with its full stop, at any width that holds some eight letters a line.
TEST(PlainText, AJapaneseNoteEndsOnNoLineOfOneLetter) {
  const QString notes[] = {
      QStringLiteral("この接続だけに使います。ホストの一覧には追加されません。"),
      QStringLiteral("開いている接続はそのままです。新しい設定は次に接続したときから適用されます。"),
  };
  for (const QString& note : notes) {
    std::unique_ptr<QLabel> label(note_label(note));
    for (const int pixels : {14, 18}) {
      QFont font = label->font();
      font.setPixelSize(pixels);
      label->setFont(font);
      for (int width = 160; width <= 560; width += 4) {
        label->resize(width, label->heightForWidth(width));
        const QStringList lines = testsupport::drawn_lines(*label);
        if (lines.size() < 2) continue;
        const auto letters =
            std::count_if(lines.back().begin(), lines.back().end(), [](QChar c) { return c.isLetterOrNumber(); });
        EXPECT_GT(letters, 1) << pixels << " px at " << width << ": " << lines.join(u'|').toStdString();
      }
    }
  }
}

using testing::ink_runs;

// The icon of a button keeps its distance from the text through a new label (a change of
// language sets every label again), and an icon without a label stands in the middle.
TEST(Button, TheIconKeepsItsGapThroughANewLabel) {
  apply_theme(false);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* button = new Button("b", QStringLiteral("Open"), ButtonVariant::Primary);
  button->set_icon("icons/plus.svg");
  auto* bare = new Button("bare", QStringLiteral("Open"), ButtonVariant::Primary);
  bare->set_icon("icons/plus.svg");
  bare->set_label({});
  layout->addWidget(button);
  layout->addWidget(bare);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  auto gap = [button] {
    button->resize(button->sizeHint());
    const auto runs = ink_runs(button);
    return runs.size() >= 2 ? runs[1].first - runs[0].second : -1;
  };
  const QSize hint = button->sizeHint();
  const int first = gap();
  EXPECT_GE(first, kit_style().px(0.5));
  button->set_label(QString::fromUtf8("\u958b\u304f"));
  button->set_label(QStringLiteral("Open"));
  EXPECT_EQ(button->text(), "Open");
  EXPECT_EQ(button->sizeHint(), hint);
  EXPECT_EQ(gap(), first);
  // A new variant recolours the icon and keeps the gap.
  button->set_variant(ButtonVariant::Secondary);
  EXPECT_EQ(gap(), first) << "after a change of variant";

  bare->resize(bare->sizeHint().width() + 20, bare->sizeHint().height());
  const auto runs = ink_runs(bare);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(std::abs(runs[0].first - (bare->width() - runs[0].second)), 1) << "the icon in the middle";
}

// A trailing icon comes after the label, half a rem from it, and the icon before the label
// stays: the button grows by the icon and its gap, and the three stand centred together.
TEST(Button, ATrailingIconFollowsTheLabel) {
  apply_theme(false);
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* button = new Button("b", QStringLiteral("CPU"), ButtonVariant::Secondary);
  button->set_icon("icons/cpu.svg");
  layout->addWidget(button);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  button->resize(button->sizeHint());
  const auto plain = ink_runs(button);
  const QSize hint = button->sizeHint();
  button->set_trailing_icon("icons/arrow-down.svg");
  EXPECT_EQ(button->sizeHint().width(), hint.width() + kit_style().px(1.5));
  EXPECT_EQ(button->minimumSizeHint().width(), button->sizeHint().width())
      << "a layout gives it the icon's room once, not twice";
  button->resize(button->sizeHint());
  const auto runs = ink_runs(button);
  ASSERT_GE(plain.size(), 2u);
  ASSERT_EQ(runs.size(), plain.size() + 1) << "one more mark, after the label";
  EXPECT_EQ(runs[1].first - runs[0].second, plain[1].first - plain[0].second) << "the leading icon keeps its gap";
  const int gap = runs.back().first - runs[runs.size() - 2].second;
  EXPECT_GE(gap, kit_style().px(0.5) - 1);
  EXPECT_LE(gap, kit_style().px(1));  // the arrow's glyph keeps clear space at its sides
  EXPECT_LE(std::abs(runs.front().first - (button->width() - runs.back().second)), kit_style().px(0.25))
      << "centred together";
  button->set_trailing_icon("");
  EXPECT_EQ(button->sizeHint(), hint);
}

// A tick box and a switch reached with Tab wear a ring that stands out as the buttons' does,
// in both themes, on and off: the theme's ring colour alone was all but lost on the dark page.
TEST(Checkbox, ATabbedBoxOrSwitchShowsARingThatStandsOut) {
  for (const bool dark : {false, true}) {
    apply_theme(dark);
    for (const bool is_switch : {false, true}) {
      for (const bool on : {false, true}) {
        SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + (is_switch ? "switch, " : "box, ") +
                     (on ? "on" : "off"));
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* before = new Button("before", QStringLiteral("Before"), ButtonVariant::Outline);
        CheckBase* check = is_switch ? static_cast<CheckBase*>(new Switch("keys", QStringLiteral("Sync keys")))
                                     : new Checkbox("keys", QStringLiteral("Sync keys"));
        check->setChecked(on);
        layout->addWidget(before);
        layout->addWidget(check);
        page.resize(300, 100);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        before->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
        const QImage unfocused = check->grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(check->hasFocus());
        QApplication::processEvents();
        const QImage drawn = check->grab().toImage();
        // The indicator's left edge, in the middle of its height, and beside it outside.
        const int middle = drawn.height() / 2;
        const QColor page_colour = kit_style().color("background");
        const QColor ring = drawn.pixelColor(1, middle);
        EXPECT_GE(contrast(ring, page_colour), 3.0) << ring.name().toStdString();
        const QColor gap = drawn.pixelColor(3, middle);
        EXPECT_GE(contrast(ring, gap), 3.0)
            << "ring " << ring.name().toStdString() << " gap " << gap.name().toStdString();
        EXPECT_NE(drawn, unfocused);
      }
    }
  }
  apply_theme(false);
}

// A disabled tick box stays drawn on the surfaces a table puts it on, a header's muted fill and
// the highlighted row, in both themes.
TEST(Checkbox, ADisabledBoxIsDrawnOnMutedSurfaces) {
  testing::ThemeForATest theme;
  for (const bool dark : {false, true}) {
    theme.use(dark);
    for (const char* surface : {"muted.background", "list.active.background", "background"}) {
      const QColor under = kit_style().color(surface);
      const int side = check_box_side();
      QImage image(side + 8, side + 8, QImage::Format_ARGB32);
      image.fill(under);
      QPainter painter(&image);
      paint_check_box(painter, QRect(4, 4, side, side), {false, false});
      painter.end();
      int edge = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          edge += std::abs(c.red() - under.red()) + std::abs(c.green() - under.green()) +
                      std::abs(c.blue() - under.blue()) >=
                  60;
        }
      EXPECT_GE(edge, 3 * side) << surface << (dark ? " dark" : " light");
    }
  }
}

// A widget not laid out yet asks its icon for an empty size: no pixmap, and no painter
// opened on nothing (each of those filled the program's output with warnings).
std::vector<QString>& qt_warnings() {
  static std::vector<QString> said;
  return said;
}

TEST(KitIcon, AnEmptySizeDrawsNothingAndWarnsOfNothing) {
  apply_theme(false);
  qt_warnings().clear();
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { qt_warnings().push_back(text); });
  const QIcon icon = kit_icon("icons/plus.svg");
  for (const QSize size : {QSize(0, 0), QSize(0, 16), QSize(16, 0)}) {
    EXPECT_TRUE(icon.pixmap(size).isNull()) << size.width() << "x" << size.height();
    EXPECT_TRUE(icon_pixmap("icons/plus.svg", Qt::black, size).isNull());
  }
  const QPixmap drawn = icon.pixmap(QSize(16, 16));
  qInstallMessageHandler(before);
  EXPECT_EQ(drawn.size(), QSize(16, 16));
  EXPECT_NE(drawn.toImage().pixelColor(8, 8).alpha(), 0) << "the plus's middle is inked";
  EXPECT_TRUE(qt_warnings().empty()) << qt_warnings().front().toStdString();
}

// An icon button's tip is shown as written and names the button for screen readers.
TEST(IconButton, TheTooltipIsPlainAndNamesTheButton) {
  IconButton button("b", "icons/plus.svg", QStringLiteral("Old"));
  const QString text = QStringLiteral("Refresh <b>now</b> & then");
  button.set_tooltip(text);
  EXPECT_EQ(button.toolTip(), plain_tooltip(text));
  EXPECT_EQ(button.accessibleName(), text);
}

// In a narrow sidebar an empty state shows its whole help text and whole button labels:
// the buttons go one under another instead of being squeezed.
TEST(EmptyState, NarrowWidthsCutNeitherTextNorButtons) {
  EmptyState empty("empty", "icons/key-round.svg", QStringLiteral("No credentials yet"),
                   QStringLiteral("Save a username with a password, a private key or the SSH agent for several "
                                  "hosts to share."));
  auto* first = new Button("first", QStringLiteral("New credential"));
  auto* second = new Button("second", QStringLiteral("Generate key\u2026"));
  empty.add_action(first);
  empty.add_action(second);
  empty.show();
  struct Case {
    int width;
    std::optional<bool> side_by_side;  // none: whichever fits
    bool whole_labels;                 // or shortened with "…" where a button alone is too wide
  };
  for (const Case c :
       {Case{600, true, true}, Case{260, std::nullopt, true}, Case{200, false, true}, Case{120, false, false}}) {
    SCOPED_TRACE(c.width);
    empty.resize(c.width, 500);
    QApplication::processEvents();
    ASSERT_EQ(empty.width(), c.width) << "wider than its room";
    auto* text = empty.findChild<QLabel*>("empty-description");
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    for (auto* label : empty.findChildren<QLabel*>()) EXPECT_TRUE(testsupport::label_drawn_whole_inside(*label, empty));
    for (Button* b : {first, second}) {
      if (c.whole_labels) {
        EXPECT_GE(b->width(), b->sizeHint().width());
      }
      EXPECT_TRUE(empty.rect().contains(b->geometry()));
      const auto drawn = testsupport::drawn_texts(*b);
      ASSERT_EQ(drawn.size(), 1u);
      const QString& label = drawn.front().text;
      if (c.whole_labels) {
        EXPECT_EQ(label, b->text());
      } else {
        // The wider of the two is shortened; either may be.
        EXPECT_TRUE(label.endsWith(QChar(0x2026)) && b->text().startsWith(label.chopped(1))) << label.toStdString();
        if (b == first) {
          EXPECT_NE(label, b->text());
        }
      }
      EXPECT_GE(drawn.front().box.left(), 0);
      EXPECT_LE(drawn.front().box.right(), b->width() + 0.5) << "cut by the button's edge";
    }
    if (c.side_by_side) {
      EXPECT_EQ(first->y() == second->y(), *c.side_by_side);
    }
  }
}

// The least width, found by halving, at which the section draws its title whole (below 5 px
// no pixel of a title is compared).
int least_whole_width(QHeaderView& header, int section) {
  int low = 5;
  int high = 400;
  while (low < high) {
    const int mid = (low + high) / 2;
    header.resizeSection(section, mid);
    if (testsupport::title_drawn_whole(header, section))
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// A title is shortened with "…" only where its section is too narrow for the header to draw
// it whole (as the header draws it without shortening), in small text at either font size,
// and the width a column asks for is that room.
TEST(DataTable, ATitleIsShortenedOnlyWhereItDoesNotFit) {
  testing::ThemeForATest theme;
  const std::vector<QString> titles = {QStringLiteral("Source"),      QStringLiteral("Speed"),
                                       QStringLiteral("Destination"), QStringLiteral("転送元"),
                                       QStringLiteral("残り時間"),    QStringLiteral("速度")};
  for (const float font : {14.0f, 18.0f}) {
    theme.use(false, font);
    std::vector<QString> headers = titles;
    headers.push_back(QStringLiteral("End"));
    DataTable table("rows");
    RowsModel model(headers, 1, [](int, int) { return QString(); });
    table.setModel(&model);
    table.set_header_text_size("xsmall");
    table.resize(1000, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    auto* header = table.horizontalHeader();
    for (int c = 0; c < int(titles.size()); ++c) {
      SCOPED_TRACE(titles[std::size_t(c)].toStdString() + " at font " + std::to_string(int(font)));
      header->setSectionResizeMode(c, QHeaderView::Fixed);
      const int drawn = testsupport::least_width_drawn_whole(*header, c);
      const int shortened = least_whole_width(*header, c);
      header->resizeSection(c, 40);
      EXPECT_LE(shortened, drawn + 3) << "shortened in " << shortened - 1 << " px, drawn whole from " << drawn;
      EXPECT_GE(header->sectionSizeHint(c), drawn) << "the column asks too little";
      EXPECT_LE(header->sectionSizeHint(c), drawn + 3) << "the column asks too much";
    }
  }
}

}  // namespace
}  // namespace korvane::shared
