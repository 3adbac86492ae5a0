#pragma once

// The password field of an unlock screen: a test types into it as a user does.

#include "workspace/lock/unlock_screen.h"

namespace korvane::workspace {

struct UnlockScreenWatch {
  // None until the screen has asked for the password.
  static shared::TextInput* password_field(const UnlockScreen& screen) { return screen.password_; }
};

namespace testing {

inline shared::TextInput* password_field(const UnlockScreen& screen) {
  return UnlockScreenWatch::password_field(screen);
}

}  // namespace testing
}  // namespace korvane::workspace
