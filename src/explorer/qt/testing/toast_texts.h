#pragma once

// For tests of the explorer in a window: its toasts as the user sees them.

#include <QWidget>
#include <string>
#include <vector>

#include "shared/notifications.h"

namespace korvane::explorer::qt::testing {

// The texts (title and message) of the window's toasts.
inline std::vector<std::string> toast_texts(QWidget* window) {
  std::vector<std::string> out;
  if (auto* area = shared::notification_area(window))
    for (auto* t : area->toasts())
      out.push_back((t->notification().title + " | " + t->notification().message).toStdString());
  return out;
}

}  // namespace korvane::explorer::qt::testing
