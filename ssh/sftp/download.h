#pragma once

// Downloads: a remote selection planned into items with local names checked,
// the items run several at a time, each file read through a partial file beside
// its target that a resume record (from 100 KiB on) lets a later run continue.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <string>

#include "ssh/sftp/batch.h"
#include "ssh/sftp/journal.h"

namespace korvane::ssh::sftp {

using DownloadRun = BatchRun<DownloadPlan>;

// How far planning goes before it stops: a server whose folders list themselves
// again, or never end, would otherwise take every byte of memory.
struct PlanLimits {
  std::size_t depth = 128;
  std::size_t items = 1'000'000;
  std::uint64_t bytes = std::uint64_t{512} << 20;  // of the items and the paths they hold
};

// The items of `batch` (remote_sources, local_target as the folder, target_name).
asio::awaitable<Result<DownloadPlan>> plan_download(std::filesystem::path journal, TransferBatch batch,
                                                    std::string endpoint, std::string host_key, SharedClient client,
                                                    TransferControl control, PlanLimits limits = {});

// One run of the plan's pending items; the first fatal error, or nothing.
asio::awaitable<Result<void>> download_files_parallel(std::shared_ptr<DownloadRun> run);

// How many pieces may wait out of order before reading pauses.
inline constexpr std::uint64_t kReorderLimit = 32;
// The bytes in order that one write to the disk waits for, short of the file's end.
inline constexpr std::uint64_t kWriteRun = 8 * kTransferChunk;

}  // namespace korvane::ssh::sftp
