#pragma once

// For tests of the explorer in a window: its dialogs and toasts as the user sees them.

#include <QApplication>
#include <QTest>
#include <string>
#include <string_view>
#include <vector>

#include "shared/dialog.h"
#include "shared/notifications.h"

namespace korvane::explorer::qt::testing {

// The dialog with that element id once it shows.
inline shared::Dialog* shown_dialog(std::string_view id, int ms = 10000) {
  shared::Dialog* found = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* d = dynamic_cast<shared::Dialog*>(top); d && d->isVisible() && d->objectName().toStdString() == id)
            found = d;
        return found != nullptr;
      },
      ms);
  return found;
}

// The texts (title and message) of the window's toasts.
inline std::vector<std::string> toast_texts(QWidget* window) {
  std::vector<std::string> out;
  if (auto* area = shared::notification_area(window))
    for (auto* t : area->toasts())
      out.push_back((t->notification().title + " | " + t->notification().message).toStdString());
  return out;
}

}  // namespace korvane::explorer::qt::testing
