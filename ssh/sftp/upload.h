#pragma once

// Uploads: a local selection planned into items, the items run several at a
// time, each through a direct write (small new files) or through a remote
// temporary, a resume record and a safe replace that never loses the old target.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <string>

#include "ssh/sftp/batch.h"
#include "ssh/sftp/journal.h"

namespace korvane::ssh::sftp {

using UploadRun = BatchRun<UploadPlan>;

// The items of `batch` (upload_mode, local_sources, remote_target, target_name)
// in transfer order; reads the local side only.
asio::awaitable<Result<UploadPlan>> plan_upload(std::filesystem::path journal, TransferBatch batch,
                                                std::string endpoint, std::string host_key, TransferControl control);

// One run of the plan's pending items; the first fatal error, or nothing.
asio::awaitable<Result<void>> upload_files_parallel(std::shared_ptr<UploadRun> run);

// Throws an unfinished upload away: the old target back from its backup, the
// temporary and the record removed.
asio::awaitable<Result<void>> discard_upload(SharedClient client, std::filesystem::path journal, std::string endpoint,
                                             std::string host_key, ResumeRecord record);

// A new record in phase Writing, with a fresh backup name.
Result<ResumeRecord> upload_temp_paths(std::string endpoint, std::string host_key, std::filesystem::path source,
                                       std::string target, std::optional<FileMetadata> original);

}  // namespace korvane::ssh::sftp
