#pragma once

// The handle after a dock group dragged with the mouse, as the user widens or narrows the
// group: press, moves and release on the handle, as the toolkit hands them over.

#include <QApplication>
#include <QPoint>
#include <QSplitter>
#include <QTest>

#include "workspace/dock/tab_group.h"

namespace korvane::workspace::testing {

// Drags until the group is `width` wide, as far as the splitter lets it go; false when the
// group has no handle after it.
inline bool drag_group_edge(TabGroup* group, int width) {
  auto* splitter = qobject_cast<QSplitter*>(group->parentWidget());
  if (!splitter || splitter->indexOf(group) + 1 >= splitter->count()) return false;
  QSplitterHandle* handle = splitter->handle(splitter->indexOf(group) + 1);
  // Counted from where the press was: the handle moves under the pointer.
  const QPoint start = handle->mapToGlobal(QPoint(handle->width() / 2, handle->height() / 2));
  const int dx = width - group->width();
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start));
  for (int step = 1; step <= 8; ++step)
    QTest::mouseMove(handle, handle->mapFromGlobal(start + QPoint(dx * step / 8, 0)));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start + QPoint(dx, 0)));
  for (int pass = 0; pass < 3; ++pass) QApplication::processEvents();
  return true;
}

}  // namespace korvane::workspace::testing
