#pragma once

// Whether a tmux panel is reading: a test waits for a reading to end.

#include "tmux/tmux_panel.h"

namespace korvane::tmux {

struct TmuxPanelWatch {
  static bool loading(const TmuxPanel& panel) { return panel.loading_; }
};

namespace testing {

inline bool loading(const TmuxPanel& panel) {
  return TmuxPanelWatch::loading(panel);
}

}  // namespace testing
}  // namespace korvane::tmux
