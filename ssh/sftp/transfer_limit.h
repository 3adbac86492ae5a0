#pragma once

// How many items of a transfer batch run at once. Kept apart from the batch code so
// that the settings can set it without the worker's headers.

#include <atomic>

namespace korvane::ssh::sftp {

// The settings set it; every start decision of a batch reads it afresh.
extern std::atomic<unsigned> parallel_transfers;
// 0 gives 1, more than 10 gives 10. Any thread; running batches start more items at once.
void set_parallel_transfer_limit(unsigned limit);

}  // namespace korvane::ssh::sftp
