#pragma once

// For a panel's tests under a clock of their own: lets the readings being parsed on the
// shared executor end, then runs what they posted to the UI thread, so a reply answered is
// a reply filed.

#include <QCoreApplication>
#include <chrono>

#include "base/executor.h"

namespace korvane::tool_panel {

inline bool settle_readings() {
  if (!base::Executor::shared().wait_idle(std::chrono::seconds(30))) return false;
  QCoreApplication::sendPostedEvents();
  return true;
}

}  // namespace korvane::tool_panel
