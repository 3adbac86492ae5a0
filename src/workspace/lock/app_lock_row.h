#pragma once

// The settings tab's view of the application's app lock: in force, busy, present.

#include "settings_panel/app_lock_status.h"

namespace korvane::workspace {

struct AppLockState;

settings_panel::AppLockRowState app_lock_row_state(const AppLockState* state);
// Reads and observes the lock published by the shell; a program without one has no lock.
settings_panel::AppLockStatusSource app_lock_status_source();

}  // namespace korvane::workspace
