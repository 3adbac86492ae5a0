#pragma once

// The notices a window shows, oldest first, as they stand on screen, and their texts; and
// closing every one of them, each by its own close button as the user would: a test
// starts from a clear corner.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "shared/notifications.h"

namespace korvane::shared::testing {

// The area's toasts that show: a closed one is hidden at once and deleted later.
inline std::vector<Toast*> toasts(const NotificationArea* area) {
  std::vector<Toast*> out;
  for (Toast* toast : area->findChildren<Toast*>(Qt::FindDirectChildrenOnly))
    if (!toast->isHidden()) out.push_back(toast);
  return out;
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

}  // namespace korvane::shared::testing
