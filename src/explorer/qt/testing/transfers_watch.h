#pragma once

// The question a transfer waits on: a test answers it and checks that none is left.

#include <optional>

#include "explorer/qt/transfers.h"

namespace korvane::explorer::qt {

struct TransfersWatch {
  static const std::optional<sftp::message::Question>& pending_question(const Transfers& transfers) {
    return transfers.question_;
  }
};

namespace testing {

inline const std::optional<sftp::message::Question>& pending_question(const Transfers& transfers) {
  return TransfersWatch::pending_question(transfers);
}

}  // namespace testing
}  // namespace korvane::explorer::qt
