/*
 * Turns the raw mouse, menu and drag events of a list into calls on the panel's hooks, by
 * filtering both the list and its viewport. A left press is either given to the row's button or
 * remembered; moves after it may then start a drag, and a release or double click forgets it.
 * Returning true from the filter keeps an event from the list, false lets the list handle it as
 * well. Hooks other than `may_drag` are called unchecked, so they must be set.
 */
#include "tool_panel/row_list_input.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <algorithm>

namespace korvane::tool_panel {

RowListInput::RowListInput(QAbstractItemView* list, Hooks hooks)
    : QObject(list), list_(list), viewport_(list->viewport()), hooks_(std::move(hooks)) {
  // Without tracking, moves come only while a button is held, and the repaint on each move would
  // not follow a hovering pointer.
  list_->setMouseTracking(true);
  list_->viewport()->setAttribute(Qt::WA_Hover);
  list_->setDragEnabled(false);  // the viewport's filter starts and takes the drags
  list_->setAcceptDrops(true);
  list_->viewport()->setAcceptDrops(true);
  list_->viewport()->installEventFilter(this);
  list_->installEventFilter(this);
}

bool RowListInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    if (menu->reason() != QContextMenuEvent::Keyboard) return false;
    const QModelIndex current = list_->currentIndex();
    // Without a current row the rectangle stays invalid, and the menu opens at the viewport's top
    // left corner.
    const QRect at = current.isValid() ? list_->visualRect(current) : QRect();
    hooks_.open_menu(current, list_->viewport()->mapToGlobal(at.isValid() ? at.bottomLeft() : QPoint()));
    return true;
  }
  // Compared, not asked: while the list is torn down its viewport still has events.
  if (watched == viewport_) return viewport_event(event);
  return false;
}

bool RowListInput::viewport_event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: return on_press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: {
      auto* move = static_cast<QMouseEvent*>(event);
      list_->viewport()->update();
      if (!press_at_ || !(move->buttons() & Qt::LeftButton)) return false;
      if ((move->position().toPoint() - *press_at_).manhattanLength() < QApplication::startDragDistance()) return false;
      // The row is taken from the press, not from where the pointer is now, which may be over a
      // neighbour. Forgetting the press before the hook runs keeps one press from starting two
      // drags.
      const QModelIndex index = list_->indexAt(*press_at_);
      press_at_.reset();
      if (index.isValid()) hooks_.start_drag(index);
      return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      press_at_.reset();
      // The release of a press that a row's button took: the list saw no press, and its
      // last pressed row would take this for a click.
      return std::exchange(swallow_release_, false) ||
             (event->type() == QEvent::MouseButtonDblClick &&
              hooks_.is_button(static_cast<QMouseEvent*>(event)->position().toPoint()));
    case QEvent::Leave: list_->viewport()->update(); return false;
    case QEvent::ContextMenu: {
      auto* menu = static_cast<QContextMenuEvent*>(event);
      list_->setFocus(Qt::MouseFocusReason);
      hooks_.open_menu(list_->indexAt(menu->pos()), menu->globalPos());
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: return hooks_.drag_event(event);
    default: return false;
  }
}

bool RowListInput::on_press(QMouseEvent* event) {
  press_at_.reset();
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return false;
  // Any press forgets the menu's row; a right press on a row names it again.
  hooks_.forget_menu_row();
  if (event->button() == Qt::RightButton) return false;
  const QPoint at = event->position().toPoint();
  const QModelIndex index = list_->indexAt(at);
  if (!index.isValid()) return false;
  if (hooks_.is_button(at)) {
    hooks_.press_button(index);
    swallow_release_ = true;
    return true;
  }
  if (!hooks_.may_drag || hooks_.may_drag()) press_at_ = at;
  return false;
}

DropPoint drop_point(const QAbstractItemView& list, const QDropEvent& drop) {
  const QPoint at = drop.position().toPoint();
  const QModelIndex row = list.indexAt(at);
  if (!row.isValid()) return {};
  const QRect rect = list.visualRect(row);
  // A row with its top at 40 and 20 high gives 0.25 for y 45 and 0.95 for its last pixel, y 59.
  // The max avoids a division by zero.
  return {row, double(at.y() - rect.top()) / std::max(1, rect.height())};
}

}  // namespace korvane::tool_panel
