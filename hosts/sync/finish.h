#pragma once

// The last job of a round, after the hosts database committed what the round brought:
// the synced secrets go to the credential store and the key files, then this computer's
// device file is sealed and written. No failure stops the work: each becomes one notice.

#include <filesystem>
#include <optional>

#include "hosts/data/sync_apply.h"
#include "hosts/sync/blocking_steps.h"
#include "sync/snapshot.h"

namespace korvane::hosts::sync_worker {

SecretsReport store_synced_secrets(SyncApplied applied, Secrets& secrets,
                                   const std::optional<std::filesystem::path>& keys_folder);

struct FinishJob {
  SyncApplied applied;
  std::shared_ptr<Secrets> secrets;
  std::optional<std::filesystem::path> keys_folder;
  std::shared_ptr<sync::SyncStore> store;
  sync::SyncKeyRing key_ring;
  sync::DeviceInfo device;
  sync::SyncState state;
};

struct Finished {
  SecretsReport report;
  std::expected<sync::SealOutcome, sync::SyncFormatError> seal;
};

Finished finish_sync_round(FinishJob job, const sync::SystemSource& system = sync::system_source());

}  // namespace korvane::hosts::sync_worker
