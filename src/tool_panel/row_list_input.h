#pragma once

// The pointer on a list whose rows read as a tree: a left press on a row that travels the
// drag distance starts that row's drag; a press on a row's own button belongs to the
// button alone (no row click, no drag, no new current row, and neither its release nor a
// double click reaches the row); every left or right press first forgets the row a menu
// was about; the context menu (from the pointer or the menu key), drags and drops go to
// the panel.

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

class QAbstractItemView;
class QDropEvent;
class QMouseEvent;

namespace korvane::tool_panel {

class RowListInput : public QObject {
 public:
  struct Hooks {
    std::function<bool(QPoint)> is_button;  // the point, in the viewport, is on a row's button
    std::function<void(const QModelIndex&)> press_button;
    std::function<bool()> may_drag;  // unset: always
    std::function<void(const QModelIndex&)> start_drag;
    std::function<void()> forget_menu_row;
    // The row the menu is for (invalid: the empty part of the list) and where it opens.
    std::function<void(const QModelIndex&, QPoint global)> open_menu;
    // DragEnter, DragMove, DragLeave and Drop on the viewport; true when taken.
    std::function<bool(QEvent*)> drag_event;
  };
  // Watches the list and its viewport for as long as the list lives.
  RowListInput(QAbstractItemView* list, Hooks hooks);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool viewport_event(QEvent* event);
  bool on_press(QMouseEvent* event);

  QAbstractItemView* list_;
  const QObject* viewport_;
  Hooks hooks_;
  std::optional<QPoint> press_at_;  // a left press on a row, until it clicks or drags
  bool swallow_release_ = false;
};

// The row under a drag's point and how far down that row the point is (0 at its top, 1 at
// its bottom), which says whether a drop goes before, into or after it; an invalid row for
// the empty part of the list.
struct DropPoint {
  QModelIndex row;
  double fraction = 0;
};
DropPoint drop_point(const QAbstractItemView& list, const QDropEvent& drop);

}  // namespace korvane::tool_panel
