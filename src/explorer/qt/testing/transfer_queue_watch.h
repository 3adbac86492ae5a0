#pragma once

// The rows a transfer queue shows: a test reads a transfer's row as it is drawn.

#include "explorer/qt/transfer_queue.h"

namespace korvane::explorer::qt {

struct TransferQueueViewWatch {
  static QueueRowsModel* model(const TransferQueueView& view) { return view.model_; }
};

namespace testing {

inline QueueRowsModel* model(const TransferQueueView& view) {
  return TransferQueueViewWatch::model(view);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
