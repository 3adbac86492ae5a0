#pragma once

// One sync round as the sync service sees it. The task does no blocking work itself: it
// alternates between jobs off the UI thread (open the location; collect the copied rows,
// gather the secrets and merge; store the secrets and write this computer's file) and
// short steps on the hosts data (copy the rows, apply, record, save), which the service
// runs inside updates of the hosts store. When the hosts data changed under the merge, or another writer replaced this
// computer's file meanwhile, the attempt is dropped and gathered again: at most 3.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "hosts/data/sync_apply.h"
#include "hosts/sync/blocking_steps.h"
#include "hosts/sync/outcomes.h"

namespace korvane::hosts::sync_worker {

// An error as the round reports it: the conditions only the user can resolve become an
// attention, everything else fails with the error.
RoundReport round_status_of(const SyncError& error, bool is_remote);

struct Gathered {
  // The rows to collect, a copy taken on the UI thread; the round collects them off it
  // into `collected`.
  std::shared_ptr<HostData> rows;
  CollectedRecords collected;
  std::optional<std::vector<std::uint8_t>> state;
  std::optional<std::filesystem::path> keys_folder;
};

// What the round needs of its caller. Once the hosts store is gone, every step on the hosts
// data answers none (or false), so the round ends without touching freed data.
class RoundHost {
 public:
  using Job = std::move_only_function<void()>;
  virtual ~RoundHost() = default;
  // Runs `job` off the UI thread and then `then` on it.
  virtual void run_in_background(Job job, Job then) = 0;
  virtual std::shared_ptr<Secrets> secret_store() = 0;
  virtual std::optional<Gathered> gather() = 0;
  virtual std::optional<std::expected<SyncApplied, ApplyError>> apply_changes(std::vector<sync::ApplyItem> changes,
                                                                              const std::vector<std::uint8_t>& state,
                                                                              const CollectedRecords& collected) = 0;
  // Closes the round in one step: it records the secrets' report, then saves `state` when
  // there is one. It answers with the result of that save.
  virtual std::optional<std::expected<void, std::string>> close_round(
      const SecretsReport& report, const std::optional<std::vector<std::uint8_t>>& state) = 0;
};

void sync_round_task(std::shared_ptr<RoundHost> host, SyncWorkerConfig config, sync::SyncLocation location,
                     bool agree_mass_delete, bool rejoin, std::move_only_function<void(RoundReport)> done);

// The hosts-data sides of `gather` and `close_round`, for a `RoundHost` to run.
Gathered gather_for_round(const HostData& data);
std::expected<void, std::string> close_round_in(HostData& data, const SecretsReport& report,
                                                const std::optional<std::vector<std::uint8_t>>& state);

}  // namespace korvane::hosts::sync_worker
