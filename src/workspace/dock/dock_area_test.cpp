// The dock's tree: splitting, moving tabs between groups and folding empty groups away, and
// the room a split gives the new group.
#include "workspace/dock/dock_area.h"

#include "workspace/dock/tab_group.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <cstdlib>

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

}  // namespace
}  // namespace korvane::workspace
