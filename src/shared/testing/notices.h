#pragma once

// Closes every notice a window shows, each by its own close button as the user would: a
// test starts from a clear corner.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include "shared/notifications.h"

namespace korvane::shared::testing {

inline void dismiss_all_notifications(QWidget* window) {
  for (Toast* toast : notification_area(window)->toasts())
    if (auto* close = toast->findChild<QAbstractButton*>(QStringLiteral("notification-close"))) close->click();
}

}  // namespace korvane::shared::testing
