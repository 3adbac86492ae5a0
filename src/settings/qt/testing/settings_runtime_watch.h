#pragma once

// The hooks a settings runtime applies a change through: a test sees what a change applied.

#include "settings/qt/settings_runtime.h"

namespace korvane::settings {

struct SettingsRuntimeWatch {
  static ApplyHooks& hooks(SettingsRuntime& runtime) { return runtime.hooks_; }
};

namespace testing {

inline ApplyHooks& hooks(SettingsRuntime& runtime) {
  return SettingsRuntimeWatch::hooks(runtime);
}

}  // namespace testing
}  // namespace korvane::settings
