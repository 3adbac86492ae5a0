#pragma once

// What the workspace's sync questions need of the sync service: what a stopped round
// waits for, the user's answers, and the round before quitting. No Qt.

#include <cstdint>
#include <variant>

namespace korvane::sync_service {

struct SyncWaitsForMassDelete {
  std::uint64_t count = 0;  // records the round would delete
  std::uint64_t of = 0;     // records in all
};
struct SyncWaitsForRejoin {};
using SyncQuestion = std::variant<std::monostate, SyncWaitsForMassDelete, SyncWaitsForRejoin>;

class SyncAgreements {
 public:
  virtual ~SyncAgreements() = default;
  virtual SyncQuestion waiting_question() const = 0;
  // Each also forgets the question the service waits on.
  virtual void agree_to_mass_delete() = 0;
  virtual void agree_to_rejoin() = 0;
  // A round now, or pending when one runs.
  virtual void request_sync() = 0;
  // Starts the round a quit still owes when there is one, and quits once it has ended
  // or waited long enough; true when it took the quit over.
  virtual bool run_pending_sync_task() = 0;
};

}  // namespace korvane::sync_service
