#pragma once

// One leaf of the dock: a tab widget whose tabs can be dragged out of its bar onto another
// group, where they land in it or split it, by the part of the group they are dropped on.

#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <optional>

class QWidget;

namespace korvane::workspace {

class DockArea;

// Where a dragged tab lands in a group: in it, or in a new group beside it.
enum class DropZone { Center, Left, Right, Top, Bottom };

// The zone of a point in a group of `size`: the outer quarter of each side splits.
DropZone drop_zone_at(QPoint point, QSize size);

class TabGroup : public QTabWidget {
 public:
  explicit TabGroup(DockArea* dock, QWidget* parent = nullptr);

  int index_of(QWidget* panel) const { return indexOf(panel); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  DockArea* dock_;
  void show_marker(std::optional<DropZone> zone);

  QWidget* marker_;
};

// The MIME type of a dragged dock tab; the data is the dock's own number for the panel.
inline constexpr char kDockTabMime[] = "application/x-korvane-dock-tab";

}  // namespace korvane::workspace
