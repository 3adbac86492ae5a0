#pragma once

// What the General page reads of the app lock, through a source the workspace gives the
// tab (the tab knows nothing of the lock itself). Without a source there is no lock.

#include <functional>

namespace korvane::settings_panel {

struct AppLockRowState {
  bool on = false;       // loading, enabled or unreadable: the lock is in force
  bool busy = false;     // reading, checking or saving
  bool present = false;  // a lock exists at all
};

struct AppLockStatusSource {
  std::function<AppLockRowState()> read;
  // Runs `changed` after every change of the lock; the result ends the observation.
  std::function<std::function<void()>(std::function<void()> changed)> observe;
};

}  // namespace korvane::settings_panel
