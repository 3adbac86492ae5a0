// The dock's tree: splitting, moving tabs between groups and folding empty groups away, and
// the room a split gives the new group.
#include "workspace/dock/dock_area.h"

#include "workspace/dock/tab_group.h"
#include "workspace/dock/testing/tab_drop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QImage>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace korvane::workspace {
namespace {

QWidget* panel(const char* name) {
  auto* label = new QLabel(name);
  label->setObjectName(name);
  return label;
}

TitleMaker title(const QString& name) {
  return [name](QWidget* parent) { return new QLabel(name, parent); };
}

std::vector<std::string> names(const DockArea& dock) {
  std::vector<std::string> out;
  for (QWidget* p : dock.panels()) out.push_back(p->objectName().toStdString());
  return out;
}

TEST(DockArea, DropZonesByTheNearestEdge) {
  const struct {
    QPoint at;
    DropZone zone;
  } cases[] = {
      {{50, 50}, DropZone::Center}, {{5, 50}, DropZone::Left},    {{95, 50}, DropZone::Right},
      {{50, 3}, DropZone::Top},     {{50, 97}, DropZone::Bottom}, {{10, 2}, DropZone::Top},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_zone_at(c.at, {100, 100}), c.zone) << c.at.x() << "," << c.at.y();
}

TEST(DockArea, SplitsMovesAndFoldsEmptyGroups) {
  DockArea dock;
  dock.resize(800, 600);
  dock.show();
  QWidget* a = panel("a");
  QWidget* b = panel("b");
  QWidget* c = panel("c");
  for (QWidget* p : {a, b, c}) dock.add_panel(p, title(p->objectName()));
  ASSERT_EQ(dock.groups().size(), 1u);
  TabGroup* first = dock.groups().front();
  EXPECT_EQ(first->currentWidget(), c) << "a new tab is the group's active tab";

  dock.move_panel(b, first, DropZone::Right);
  ASSERT_EQ(dock.groups().size(), 2u);
  TabGroup* second = dock.groups()[1];
  EXPECT_EQ(dock.group_of(b), second);
  EXPECT_NE(first->tabBar()->tabButton(first->indexOf(a), QTabBar::LeftSide), nullptr);
  EXPECT_NE(second->tabBar()->tabButton(0, QTabBar::LeftSide), nullptr) << "the moved tab has a new title";

  // Below the right group: a vertical splitter takes its place.
  dock.move_panel(c, second, DropZone::Bottom);
  ASSERT_EQ(dock.groups().size(), 3u);
  EXPECT_EQ(dock.group_of(c), dock.groups()[2]);
  auto* inner = qobject_cast<QSplitter*>(second->parentWidget());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->orientation(), Qt::Vertical);

  // Moving the only tab of a group away removes the group and its splitter.
  dock.move_panel(c, first, DropZone::Center);
  dock.move_panel(b, first, DropZone::Center);
  ASSERT_EQ(dock.groups().size(), 1u);
  EXPECT_EQ(names(dock), (std::vector<std::string>{"a", "c", "b"}));

  dock.close_panel(a);
  dock.close_panel(b);
  dock.close_panel(c);
  EXPECT_EQ(dock.groups().size(), 1u) << "the dock keeps one group";
  EXPECT_TRUE(dock.panels().empty());
}

TEST(DockArea, AddingToANamedGroup) {
  DockArea dock;
  QWidget* a = panel("a");
  QWidget* b = panel("b");
  dock.add_panel(a, title("a"));
  dock.add_panel(b, title("b"));
  dock.move_panel(b, dock.groups().front(), DropZone::Left);
  TabGroup* left = dock.groups().front();
  ASSERT_EQ(dock.group_of(b), left);
  QWidget* c = panel("c");
  dock.add_panel(c, title("c"), dock.groups()[1]);
  EXPECT_EQ(dock.group_of(c), dock.groups()[1]);
  EXPECT_EQ(dock.number_of(c) != 0, true);
  EXPECT_EQ(dock.panel_by_number(dock.number_of(c)), c);
}

// The titles carry texts of ours (tooltips of their buttons too): a change of language makes
// every title again, in every group.
TEST(DockArea, AChangeOfLanguageMakesEveryTitleAgain) {
  DockArea dock;
  int made = 0;
  const TitleMaker counted = [&made](QWidget* parent) {
    ++made;
    return new QLabel(QString::number(made), parent);
  };
  QWidget* a = panel("a");
  QWidget* b = panel("b");
  dock.add_panel(a, counted);
  dock.add_panel(b, counted);
  dock.move_panel(b, dock.groups().front(), DropZone::Right);
  const int before = made;
  QEvent change(QEvent::LanguageChange);
  QCoreApplication::sendEvent(&dock, &change);
  EXPECT_EQ(made, before + 2);
  for (QWidget* p : {a, b}) {
    TabGroup* group = dock.group_of(p);
    auto* shown = qobject_cast<QLabel*>(group->tabBar()->tabButton(group->indexOf(p), QTabBar::LeftSide));
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->text().toInt(), before) << p->objectName().toStdString();
  }
}

// The splitters lay their children out.
void settle() {
  for (int pass = 0; pass < 4; ++pass) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  }
}

// A tab dropped on a group, as the drag of its title delivers it: it enters, then drops.
void drop_on(DockArea& dock, QWidget* panel, TabGroup* group, QPoint at) {
  QMimeData mime;
  mime.setData(kDockTabMime, QByteArray::number(dock.number_of(panel)));
  QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(group, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(group, &drop);
  ASSERT_TRUE(drop.isAccepted());
  settle();
}

int extent(QWidget* w, Qt::Orientation along) {
  return along == Qt::Horizontal ? w->width() : w->height();
}

// Whichever way a group is split, the new group takes half of it: in the group on the right
// of a side-by-side split, and in a dock of one group.
TEST(DockArea, ANewGroupTakesHalfOfTheGroupItSplits) {
  struct Case {
    const char* name;
    bool side_by_side;
    DropZone zone;
  } cases[] = {
      {"right group, bottom", true, DropZone::Bottom}, {"right group, top", true, DropZone::Top},
      {"right group, left", true, DropZone::Left},     {"right group, right", true, DropZone::Right},
      {"one group, bottom", false, DropZone::Bottom},  {"one group, right", false, DropZone::Right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DockArea dock;
    dock.resize(1200, 800);
    dock.show();
    QWidget* a = panel("a");
    QWidget* b = panel("b");
    QWidget* moved = panel("c");
    for (QWidget* p : {a, b, moved}) dock.add_panel(p, title(p->objectName()));
    if (c.side_by_side) {
      dock.move_panel(b, dock.groups().front(), DropZone::Right);
      dock.move_panel(moved, dock.group_of(b), DropZone::Center);
    }
    settle();
    TabGroup* split = dock.group_of(moved);
    const QSize size = split->size();
    const Qt::Orientation along = c.zone == DropZone::Left || c.zone == DropZone::Right ? Qt::Horizontal : Qt::Vertical;
    const QPoint at = c.zone == DropZone::Bottom ? QPoint(size.width() / 2, size.height() * 7 / 8)
                      : c.zone == DropZone::Top  ? QPoint(size.width() / 2, size.height() / 8)
                      : c.zone == DropZone::Left ? QPoint(size.width() / 8, size.height() / 2)
                                                 : QPoint(size.width() * 7 / 8, size.height() / 2);
    drop_on(dock, moved, split, at);
    TabGroup* made = dock.group_of(moved);
    ASSERT_NE(made, split);
    const int whole = extent(made, along) + extent(split, along);
    EXPECT_GE(whole, (along == Qt::Horizontal ? size.width() : size.height()) - 12) << "the two share the old room";
    EXPECT_LE(std::abs(extent(made, along) - extent(split, along)), 2)
        << extent(made, along) << " beside " << extent(split, along);
    EXPECT_EQ(along == Qt::Horizontal ? made->height() : made->width(),
              along == Qt::Horizontal ? size.height() : size.width())
        << "across the split the new group is as large as the old";
  }
}

// Tiles as a grid of two columns (the second beside the first, the others below the one a
// row above), then one tile closed: the others share the whole dock, none crushed, closing
// any of them in turn.
TEST(DockArea, ClosingATileLeavesTheOthersTheirRoom) {
  for (int tiles : {3, 4}) {
    for (int closed = 0; closed < tiles; ++closed) {
      SCOPED_TRACE(std::to_string(tiles) + " tiles, closing tile " + std::to_string(closed));
      DockArea dock;
      dock.resize(1200, 800);
      dock.show();
      std::vector<QWidget*> cells;
      for (int i = 0; i < tiles; ++i) {
        cells.push_back(panel(("t" + std::to_string(i)).c_str()));
        dock.add_panel(cells.back(), title(cells.back()->objectName()));
      }
      settle();
      dock.move_panel(cells[1], dock.group_of(cells[0]), DropZone::Right);
      for (int i = 2; i < tiles; ++i) dock.move_panel(cells[i], dock.group_of(cells[i - 2]), DropZone::Bottom);
      settle();
      ASSERT_EQ(dock.groups().size(), std::size_t(tiles));
      // Then the tiles after it, one by one, down to the last two.
      for (int left = tiles; left > 2; --left) {
        const int index = (closed + tiles - left) % tiles;
        SCOPED_TRACE("then tile " + std::to_string(index));
        dock.close_panel(cells[index]);
        settle();
        ASSERT_EQ(dock.groups().size(), std::size_t(left - 1));
        int area = 0;
        for (TabGroup* group : dock.groups()) {
          SCOPED_TRACE(group->currentWidget()->objectName().toStdString());
          EXPECT_GE(group->width(), dock.width() / 3);
          EXPECT_GE(group->height(), dock.height() / 3);
          area += group->width() * group->height();
        }
        EXPECT_GE(area, dock.width() * dock.height() * 95 / 100) << "the tiles fill the dock";
      }
    }
  }
}

// A tab dropped where the pointer is over a group: to the widget there, whose parents take
// what it does not, as the toolkit hands a drop on.
bool drop_at(DockArea& dock, QWidget* panel, TabGroup* group, QPoint at) {
  QWidget* under = group->childAt(at);
  if (!under) under = group;
  const bool taken = testing::drop_dock_tab(under, under->mapFrom(group, at), dock.number_of(panel));
  settle();
  return taken;
}

std::vector<std::string> tab_names(const TabGroup* group) {
  std::vector<std::string> out;
  for (int i = 0; i < group->count(); ++i) out.push_back(group->widget(i)->objectName().toStdString());
  return out;
}

// A tab dropped on a group's strip, on a tab or on the room after the tabs, joins that group
// where it was dropped, from another group or from its own; only over the pages does it split.
TEST(DockArea, ATabDroppedOnAStripJoinsTheGroupWhereItFalls) {
  enum class Where { TabLeftHalf, TabRightHalf, AfterTheTabs, PagesTop, PagesMiddle };
  struct Case {
    const char* name;
    const char* moved;
    Where where;
    int tab;                              // the tab of the left group the drop is on or after
    std::vector<std::string> left_after;  // the left group when it is done
    bool split;                           // the moved tab is in a new group of its own
  } cases[] = {
      {"room after the tabs", "x", Where::AfterTheTabs, 2, {"a", "b", "c", "x"}, false},
      {"left half of the middle tab", "x", Where::TabLeftHalf, 1, {"a", "x", "b", "c"}, false},
      {"right half of the middle tab", "x", Where::TabRightHalf, 1, {"a", "b", "x", "c"}, false},
      {"left half of the first tab", "x", Where::TabLeftHalf, 0, {"x", "a", "b", "c"}, false},
      {"own strip, after the tabs", "a", Where::AfterTheTabs, 2, {"b", "c", "a"}, false},
      {"own strip, before the first", "c", Where::TabLeftHalf, 0, {"c", "a", "b"}, false},
      {"top of the pages", "x", Where::PagesTop, 0, {"a", "b", "c"}, true},
      {"middle of the pages", "x", Where::PagesMiddle, 0, {"a", "b", "c", "x"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DockArea dock;
    dock.resize(1280, 600);
    dock.show();
    for (const char* name : {"a", "b", "c", "x", "y"}) dock.add_panel(panel(name), title(QString(name) + " title"));
    TabGroup* left = dock.groups().front();
    QWidget* x = left->findChild<QWidget*>("x");
    QWidget* y = left->findChild<QWidget*>("y");
    dock.move_panel(x, left, DropZone::Right);
    dock.move_panel(y, dock.group_of(x), DropZone::Center);
    settle();
    ASSERT_EQ(tab_names(left), (std::vector<std::string>{"a", "b", "c"}));
    QWidget* moved = c.moved == std::string("x") ? x : left->findChild<QWidget*>(c.moved);
    ASSERT_NE(moved, nullptr);
    const QTabBar* bar = left->tabBar();
    const QRect tab = bar->tabRect(c.tab).translated(bar->pos());
    const int strip_y = bar->geometry().center().y();
    QPoint at;
    switch (c.where) {
      case Where::TabLeftHalf: at = QPoint(tab.left() + tab.width() / 4, strip_y); break;
      case Where::TabRightHalf: at = QPoint(tab.right() - tab.width() / 4, strip_y); break;
      case Where::AfterTheTabs: at = QPoint((tab.right() + left->width()) / 2, strip_y); break;
      case Where::PagesTop: at = QPoint(left->width() / 2, bar->geometry().bottom() + 12); break;
      case Where::PagesMiddle: at = QPoint(left->width() / 2, left->height() / 2); break;
    }
    EXPECT_TRUE(drop_at(dock, moved, left, at));
    EXPECT_EQ(tab_names(left), c.left_after);
    EXPECT_EQ(dock.group_of(moved) != left, c.split);
    if (c.split) {
      EXPECT_EQ(dock.group_of(moved)->count(), 1);
      EXPECT_EQ(dock.groups().size(), 3u);
    } else {
      EXPECT_EQ(left->currentWidget(), moved) << "the tab dropped is in front";
    }
    // Every title stays with its tab.
    for (int i = 0; i < bar->count(); ++i) {
      auto* shown = qobject_cast<QLabel*>(bar->tabButton(i, QTabBar::LeftSide));
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->text().toStdString(), c.left_after[std::size_t(i)] + " title");
    }
  }
}

// What a title shows can be seen: some of the tab's pixels under its title are the text's.
int text_pixels(QTabBar* bar, int index) {
  const QImage shot = bar->grab().toImage();
  const QWidget* shown = bar->tabButton(index, QTabBar::LeftSide);
  const QRect area = bar->tabRect(index) & shown->geometry();
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(shot.pixel(x, y)) < 110) ++dark;
  return dark;
}

// A tab pressed in a strip, slid along it and pulled out is the tab the user pressed, wherever
// the bar slid it; and whatever the drag did, every title of the strip is drawn after it.
TEST(DockArea, TheTabPulledOutOfTheStripIsTheOnePressed) {
  struct Case {
    const char* name;
    int pressed;                           // the tab pressed, by its place in [ssh1, lt4, settings]
    int slide;                             // how far the mouse slides along the bar, in tab widths
    bool pull_out;                         // pulled out of the bar to the other group, or released in the strip
    std::vector<std::string> strip_after;  // the strip when it is done
  } cases[] = {
      {"slide right then out", 0, 1, true, {"lt4", "settings"}},
      {"slide left then out", 2, -1, true, {"ssh1", "lt4"}},
      {"slide and release inside", 0, 1, false, {"lt4", "ssh1", "settings"}},
      {"out without a slide", 1, 0, true, {"ssh1", "settings"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DockArea dock;
    dock.resize(1200, 600);
    dock.show();
    const char* all[] = {"ssh1", "lt4", "settings"};
    std::vector<QWidget*> tabs;
    for (const char* name : all) {
      tabs.push_back(panel(name));
      dock.add_panel(tabs.back(), title(QString(name) + " title"));
    }
    QWidget* other = panel("other");
    dock.add_panel(other, title("other title"));
    TabGroup* strip = dock.groups().front();
    dock.move_panel(other, strip, DropZone::Right);
    settle();
    QTabBar* bar = strip->tabBar();
    QWidget* pressed = tabs[c.pressed];
    const QRect tab = bar->tabRect(c.pressed);
    QPoint at = tab.center();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    // Slides in small steps, as a hand does, past the neighbour's middle.
    const int target_x = at.x() + c.slide * (tab.width() + tab.width() / 3);
    while (at.x() != target_x) {
      at.rx() += std::clamp(target_x - at.x(), -8, 8);
      QTest::mouseMove(bar, at);
    }
    settle();
    if (c.pull_out) {
      QTest::mouseMove(bar, QPoint(at.x(), bar->height() + 80));
      auto* drag = bar->findChild<QDrag*>();
      ASSERT_NE(drag, nullptr) << "the tab pulled out starts a drag";
      const quint64 carried = drag->mimeData()->data(kDockTabMime).toULongLong();
      EXPECT_EQ(dock.panel_by_number(carried), pressed) << "the drag carries the tab pressed";
      TabGroup* target = dock.group_of(other);
      QMimeData mime;
      mime.setData(kDockTabMime, QByteArray::number(carried));
      const QPoint right_edge(target->width() * 7 / 8, target->height() / 2);
      QDragEnterEvent enter(right_edge, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &enter);
      QDropEvent drop(QPointF(right_edge), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &drop);
      EXPECT_TRUE(drop.isAccepted());
      settle();
      TabGroup* made = dock.group_of(pressed);
      ASSERT_NE(made, nullptr);
      EXPECT_NE(made, strip);
      EXPECT_NE(made, target);
      EXPECT_EQ(made->count(), 1);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
    settle();
    QTest::qWait(400);  // the bar's slide of a released tab back to its place
    std::vector<std::string> shown;
    for (int i = 0; i < strip->count(); ++i) shown.push_back(strip->widget(i)->objectName().toStdString());
    EXPECT_EQ(shown, c.strip_after);
    for (int i = 0; i < bar->count(); ++i) EXPECT_GT(text_pixels(bar, i), 10) << "title " << shown[i] << " is drawn";
  }
}

// A drag that drops nowhere leaves every title of the strip drawn, the front tab's too.
TEST(DockArea, ADragThatDropsNowhereLeavesEveryTitleDrawn) {
  struct Case {
    const char* name;
    int width;
    int slide_px;
  } cases[] = {{"slid right and pulled down", 1200, 110},
               {"slid left and pulled down", 1200, -110},
               {"pulled down", 1200, 0},
               {"a strip that scrolls, slid right and pulled down", 200, 110},
               {"a strip that scrolls, slid left and pulled down", 200, -110}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DockArea dock;
    dock.resize(c.width, 600);
    dock.show();
    for (const char* name : {"ssh1", "lt4", "settings"}) dock.add_panel(panel(name), title(QString(name) + " title"));
    settle();
    TabGroup* strip = dock.groups().front();
    QTabBar* bar = strip->tabBar();
    const int front = c.slide_px < 0 ? 2 : 0;
    strip->setCurrentIndex(front);
    settle();
    QPoint at = bar->tabRect(front).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    const int target_x = at.x() + c.slide_px;
    while (at.x() != target_x) {
      at.rx() += std::clamp(target_x - at.x(), -8, 8);
      QTest::mouseMove(bar, at);
    }
    // The drag takes the release that ends it: the bar sees none.
    QTest::mouseMove(bar, QPoint(at.x(), bar->height() + 80));
    settle();
    QTest::qWait(400);
    ASSERT_EQ(strip->count(), 3);
    // A strip that scrolls draws the tabs in view: those before its arrows.
    int end = bar->width();
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
      if (arrow->isVisible()) end = std::min(end, arrow->x());
    int in_view = 0;
    for (int i = 0; i < bar->count(); ++i) {
      if (bar->tabRect(i).left() < 0 || bar->tabRect(i).right() >= end) continue;
      ++in_view;
      EXPECT_GT(text_pixels(bar, i), 10) << "title " << strip->widget(i)->objectName().toStdString() << " is drawn";
    }
    EXPECT_GE(in_view, 1);
  }
}

}  // namespace
}  // namespace korvane::workspace
