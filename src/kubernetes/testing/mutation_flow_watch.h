#pragma once

// The question a change to a cluster waits on and the message it showed: a test answers the
// question and checks the outcome.

#include <optional>
#include <string>

#include "kubernetes/mutation_flow.h"

namespace korvane::kubernetes {

struct MutationFlowWatch {
  static const std::optional<std::string>& message(const MutationFlow& flow) { return flow.message_text_; }
  static const std::optional<PendingConfirmation>& pending(const MutationFlow& flow) { return flow.pending_; }
};

namespace testing {

inline const std::optional<std::string>& message(const MutationFlow& flow) {
  return MutationFlowWatch::message(flow);
}

inline const std::optional<PendingConfirmation>& pending(const MutationFlow& flow) {
  return MutationFlowWatch::pending(flow);
}

}  // namespace testing
}  // namespace korvane::kubernetes
