#pragma once

// Puts a stand-in in place of the sync service where the confirmations and the quit ask it:
// it records what is asked, and none means the window asks nothing.

#include <memory>
#include <utility>

#include "sync_service/agreements.h"
#include "workspace/bindings/sync_binding.h"

namespace korvane::workspace {

struct SyncAgreementsStandIn {
  static void answer_with(SyncBinding& binding, std::shared_ptr<sync_service::SyncAgreements> stand_in) {
    binding.agreements_ = std::move(stand_in);
  }
};

namespace testing {

inline void answer_agreements_with(SyncBinding& binding, std::shared_ptr<sync_service::SyncAgreements> stand_in) {
  SyncAgreementsStandIn::answer_with(binding, std::move(stand_in));
}

}  // namespace testing
}  // namespace korvane::workspace
