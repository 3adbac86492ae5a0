#pragma once

// The notices raised for a window, oldest first, wherever they are drawn, and their texts;
// closing every one of them, each by its own close button as the user would, so that a
// test starts from a clear corner; and what of a notice the user can read.

#include <QAbstractButton>
#include <QApplication>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "shared/notifications.h"

namespace korvane::shared::testing {

// The toasts raised for the area's window, over it or over a dialog that stands on it.
inline std::vector<Toast*> toasts(const NotificationArea* area) {
  return area->toasts();
}

// The texts (title and message) of the window's toasts.
inline std::vector<std::string> toast_texts(QWidget* window) {
  std::vector<std::string> out;
  if (auto* area = notification_area(window))
    for (auto* t : toasts(area))
      out.push_back((t->notification().title + " | " + t->notification().message).toStdString());
  return out;
}

inline void dismiss_all_notifications(QWidget* window) {
  for (Toast* toast : toasts(notification_area(window)))
    if (auto* close = toast->findChild<QAbstractButton*>(QStringLiteral("notification-close"))) close->click();
}

// The toast's rectangle on the screen.
inline QRect on_screen(const QWidget* toast) {
  return {toast->mapToGlobal(QPoint(0, 0)), toast->size()};
}

// A window of the program on show that covers part of the toast: any but the one it is drawn
// in and those that one stands over. None when the toast can be read whole.
inline QWidget* window_over(const Toast* toast) {
  const QWidget* host = toast->window();
  const QRect at = on_screen(toast);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const auto type = w->windowType();
    if (w == host || !w->isVisible() || (type != Qt::Window && type != Qt::Dialog)) continue;
    bool under = false;
    for (const QWidget* p = host->parentWidget(); p && !under; p = p->window()->parentWidget())
      under = p->window() == w;
    if (!under && w->frameGeometry().intersects(at)) return w;
  }
  return nullptr;
}

// Whether the user can read the toast: on show, whole inside the window it is drawn in, and
// no other window of the program over it.
inline bool readable(const Toast* toast) {
  const QWidget* host = toast->window();
  return toast->isVisible() && QRect(host->mapToGlobal(QPoint(0, 0)), host->size()).contains(on_screen(toast)) &&
         !window_over(toast);
}

// The messages of the window's notices that the user can read, oldest first.
inline std::vector<QString> readable_notices(QWidget* window) {
  std::vector<QString> out;
  for (const Toast* toast : notification_area(window)->toasts())
    if (readable(toast)) out.push_back(toast->notification().message);
  return out;
}

}  // namespace korvane::shared::testing
