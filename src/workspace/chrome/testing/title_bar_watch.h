#pragma once

// What a title bar shows as a state: a test checks what a running forward counts.

#include "workspace/chrome/title_bar.h"

namespace korvane::workspace {

struct TitleBarWatch {
  static const TitleBarState& state(const TitleBar& bar) { return bar.state_; }
};

namespace testing {

inline const TitleBarState& state(const TitleBar& bar) {
  return TitleBarWatch::state(bar);
}

}  // namespace testing
}  // namespace korvane::workspace
