#pragma once

// Whether a history panel is reading: a test waits for a reading to end.

#include "history/history_panel.h"

namespace korvane::history {

struct HistoryPanelWatch {
  static bool loading(const HistoryPanel& panel) { return panel.loading_; }
};

namespace testing {

inline bool loading(const HistoryPanel& panel) {
  return HistoryPanelWatch::loading(panel);
}

}  // namespace testing
}  // namespace korvane::history
