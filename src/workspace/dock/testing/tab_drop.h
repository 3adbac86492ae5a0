#pragma once

// A dragged dock tab let go over a widget, as the toolkit hands it on: enter, move and drop
// to the widget under the point, whose parents take what it does not.

#include <QApplication>
#include <QByteArray>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QWidget>
#include <cstdint>

#include "workspace/dock/tab_group.h"

namespace korvane::workspace::testing {

// Whether the drop was taken; `number` is the dock's number of the dragged panel.
inline bool drop_dock_tab(QWidget* under, QPoint local, std::uint64_t number) {
  QMimeData mime;
  mime.setData(kDockTabMime, QByteArray::number(qulonglong(number)));
  QDragEnterEvent enter(local, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(under, &enter);
  QDragMoveEvent move(local, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(under, &move);
  QDropEvent drop(QPointF(local), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(under, &drop);
  return drop.isAccepted();
}

}  // namespace korvane::workspace::testing
