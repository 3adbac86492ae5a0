#pragma once

// The order a process panel sorts by: a test checks what a header click chose.

#include "processes/process_panel.h"

namespace korvane::processes {

struct ProcessPanelWatch {
  static const ProcessSort& sort(const ProcessPanel& panel) { return panel.sort_; }
};

namespace testing {

inline const ProcessSort& sort(const ProcessPanel& panel) {
  return ProcessPanelWatch::sort(panel);
}

}  // namespace testing
}  // namespace korvane::processes
