#pragma once

// The batch planner of the worker: a new upload, sync or download is checked,
// planned and kept; a resume is checked against the server; a discard removes
// what the kept batch left behind. And the run of a kept batch's files.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <string>

#include "ssh/sftp/batch.h"
#include "ssh/sftp/requests.h"

namespace korvane::ssh::sftp {

// What every batch of one connection carries into its records.
struct BatchContext {
  std::string endpoint;
  std::filesystem::path upload_journal;
  std::filesystem::path download_journal;
};

asio::awaitable<Result<void>> run_transfer_batch(const SftpRequest& request, KeptBatch& kept, SftpEvents events,
                                                 SharedClient client, const TransferControl& control,
                                                 const BatchContext& context, bool download);

// One run of the kept batch's pending files on `client`.
asio::awaitable<Result<void>> run_kept_batch(const KeptBatch& kept, SharedClient client, const TransferControl& control,
                                             SnapshotCallback emit);

TransferProgress* tracker_of(const KeptBatch& kept);
std::deque<std::size_t>* pending_of(const KeptBatch& kept);
const std::string* host_key_of(const KeptBatch& kept);

// An empty snapshot of a batch's direction and state.
Result<void> send_plain_snapshot(const SftpEvents& events, bool download, TransferState state);

}  // namespace korvane::ssh::sftp
