#pragma once

// An explorer panel's transfer queue: a test drives the queue as a user does.

#include "explorer/qt/explorer_panel.h"

namespace korvane::explorer::qt {

struct ExplorerPanelWatch {
  static TransferQueueView* queue_view(const ExplorerPanel& panel) { return panel.queue_view_; }
};

namespace testing {

inline TransferQueueView* queue_view(const ExplorerPanel& panel) {
  return ExplorerPanelWatch::queue_view(panel);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
