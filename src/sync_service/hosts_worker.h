#pragma once

// The service's `SyncWorker` filled with the hosts sync's functions: its blocking steps, and
// the round with the service's side of it (jobs on the background executor, the hosts-data
// steps inside updates of the store).

#include "sync_service/runtime.h"
#include "sync_service/worker_seam.h"

namespace korvane::sync_service {

SyncWorker hosts_sync_worker(SyncRuntime runtime);

}  // namespace korvane::sync_service
