#pragma once

// The broadcast mark a local terminal shows: a test checks which terminals a broadcast reaches.

#include <optional>

#include "terminal/qt/local_terminal_panel.h"

namespace korvane::terminal {

struct LocalTerminalPanelWatch {
  static const std::optional<BroadcastMark>& broadcast_mark(const LocalTerminalPanel& panel) { return panel.mark_; }
};

namespace testing {

inline const std::optional<BroadcastMark>& broadcast_mark(const LocalTerminalPanel& panel) {
  return LocalTerminalPanelWatch::broadcast_mark(panel);
}

}  // namespace testing
}  // namespace korvane::terminal
