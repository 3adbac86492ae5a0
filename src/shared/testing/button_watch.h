#pragma once

// Whether a button turns its loader: a test checks that a button shows the work it started.

#include "shared/button.h"

namespace korvane::shared {

struct ButtonWatch {
  static bool loading(const Button& button) { return button.loading_; }
};

namespace testing {

inline bool loading(const Button& button) {
  return ButtonWatch::loading(button);
}

}  // namespace testing
}  // namespace korvane::shared
