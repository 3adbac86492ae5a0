#pragma once

// One leaf of the dock: a tab widget whose tabs can be dragged out of its bar onto another
// group, where they land in it or split it, by the part of the group they are dropped on: on
// its strip (its tabs or the room beside them) a tab joins the group where it is dropped; over
// its pages the zone under the pointer decides.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <optional>

class QResizeEvent;
class QWidget;

namespace korvane::workspace {

class DockArea;

// Where a dragged tab lands in a group: in it, or in a new group beside it.
enum class DropZone { Center, Left, Right, Top, Bottom };

// The zone of a point in a group of `size`: the outer quarter of each side splits.
DropZone drop_zone_at(QPoint point, QSize size);

// Where a tab dropped on a group goes: onto its strip at a place among its tabs, or by a zone
// of its pages.
struct DropPlace {
  std::optional<int> strip_index;  // the tabs of the strip left of the point
  DropZone zone = DropZone::Center;
};

class TabGroup : public QTabWidget {
 public:
  explicit TabGroup(DockArea* dock, QWidget* parent = nullptr);

  int index_of(QWidget* panel) const { return indexOf(panel); }
  // The least width of the strip that shows the front tab whole: that tab at its least with
  // its buttons, and the scroll arrows while other tabs stand beside it.
  int least_strip_width() const;
  // The room a control in the strip's corner takes (the broadcast control, which moves to the
  // group in front): kept in the group's least width whether it carries the control or not.
  void keep_corner_room(int width);
  // A page that comes into the group now (a tab opened in it) gets the room the group has:
  // the pages' least width counts no further than that room until the group is given more,
  // so that no splitter moves and no terminal beside it changes its size. The strip still
  // takes the room of its front tab.
  void hold_width();
  QSize minimumSizeHint() const override;
  // The place of a point of the group, in its own coordinates.
  DropPlace drop_place_at(QPoint point) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void tabRemoved(int index) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  DockArea* dock_;
  // The group's room below its strip, where its pages are shown.
  QRect pages_rect() const;
  void show_marker(std::optional<DropPlace> place);
  // The least width its strip (with the control's room) and its pages ask for, the pages
  // within the room held for them or not.
  int wanted_least_width(bool held) const;
  void release_held_width();

  QWidget* marker_;
  int corner_room_ = 0;
  std::optional<int> held_width_;
};

// The MIME type of a dragged dock tab; the data is the dock's own number for the panel.
inline constexpr char kDockTabMime[] = "application/x-korvane-dock-tab";

}  // namespace korvane::workspace
