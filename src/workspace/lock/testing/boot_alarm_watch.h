#pragma once

// Whether a boot alarm is set: a test checks when the lock's clock arms it.

#include "workspace/lock/idle_clock.h"

namespace korvane::workspace {

struct BootAlarmWatch {
  static bool active(const BootAlarm& alarm) { return alarm.active_; }
};

namespace testing {

inline bool active(const BootAlarm& alarm) {
  return BootAlarmWatch::active(alarm);
}

}  // namespace testing
}  // namespace korvane::workspace
