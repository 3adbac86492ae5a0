#pragma once

// The progress of one transfer batch (files in flight, counters, results, active
// time, a smoothed speed and the time left), pushed to the explorer as snapshots;
// the builders of batch requests; and the retry question of a failed deletion.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ssh/error.h"
#include "ssh/sftp/control.h"

namespace korvane::ssh::sftp {

enum class TransferState : std::uint8_t { Scanning, Transferring, WaitingForAnswer, Reconnecting, Stopped, Finished };
enum class ItemOutcome : std::uint8_t { Done = 0, Skipped = 1, Failed = 2 };

struct ItemResult {
  std::string path;
  std::optional<Error> error;  // shared: copies share the chain
  ItemOutcome outcome = ItemOutcome::Done;
};

// The finished items of a batch, appended to and never changed. Snapshots share
// the full chunks, so that taking one copies at most one chunk's worth of items.
class ResultsList {
 public:
  void push_back(ItemResult result);
  std::size_t size() const;
  std::vector<ItemResult> to_vector() const;
  const ItemResult& operator[](std::size_t i) const;

 private:
  static constexpr std::size_t kChunk = 32;  // a snapshot copies fewer than this many items
  std::vector<std::shared_ptr<const std::vector<ItemResult>>> full_;
  std::vector<ItemResult> tail_;
};

struct ProgressSnapshot {
  std::string current_target;
  ResultsList results;
  std::string current_source;
  std::chrono::nanoseconds active_time{0};
  std::uint64_t bytes_done = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t files_done = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t files_failed = 0;
  std::uint64_t speed = 0;
  std::uint64_t current_done = 0;
  std::uint64_t current_size = 0;
  std::uint64_t bytes_not_transferred = 0;
  std::uint64_t total_files = 0;
  std::uint64_t files_deleted = 0;
  // The folders among the items above: planned, and done or skipped. A failed folder counts
  // only among the failures.
  std::uint64_t total_folders = 0;
  std::uint64_t folders_done = 0;
  std::uint64_t folders_skipped = 0;
  std::optional<Error> notice;
  TransferState state = TransferState::Scanning;
  // Set by the batch runner while it plans; only carried here.
  std::uint64_t planned_items = 0;
  std::uint64_t planned_bytes = 0;
  std::uint8_t planning = 0;
};

using SnapshotCallback = std::function<void(ProgressSnapshot)>;

class TransferProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit TransferProgress(Clock clock = {});

  std::uint64_t progress_add_file(std::string source, std::string target, std::uint64_t size,
                                  const SnapshotCallback& emit);
  void progress_add_bytes(std::uint64_t id, std::uint64_t delta, std::uint64_t done, const SnapshotCallback& emit);
  void progress_set_state(TransferState state, const SnapshotCallback& emit);
  void progress_finish_file(std::uint64_t id, ItemResult result, std::uint64_t bytes, const SnapshotCallback& emit);
  // The finished item was a folder (called before progress_finish_file).
  void progress_note_folder(ItemOutcome outcome);
  void progress_remove_file(std::uint64_t id);
  // Forgets the files in flight of a run that ended. What they wrote still counts
  // as done until a later run adds the same file again and reports where it resumes.
  void progress_clear_files();
  // A sync's deletions: the count, and its failures as finished, failed items.
  void progress_add_results(std::uint64_t deleted, std::vector<ItemResult> failures);
  void progress_emit(const SnapshotCallback& emit) const;

  // What the batch runner fills in.
  ProgressSnapshot& fields() { return s_; }
  const ProgressSnapshot& fields() const { return s_; }

 private:
  struct File {
    std::string source, target;
    std::uint64_t id = 0, done = 0, size = 0;
  };
  void refresh_totals();
  void refresh_clock(std::chrono::steady_clock::time_point now);

  Clock clock_;
  ProgressSnapshot s_;
  std::vector<File> files_;
  std::vector<File> left_;  // files a run left part way
  std::uint64_t next_id_ = 0;
  std::uint64_t finished_bytes_ = 0;
  std::uint64_t bytes_counter_ = 0;
  // One per progress step (thousands a second): the oldest leave in constant time.
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> samples_;
  std::chrono::nanoseconds accumulated_{0};
  std::optional<std::chrono::steady_clock::time_point> active_since_;
  std::optional<std::chrono::steady_clock::time_point> last_emit_;
};

// kind: 0 chosen remote items into a local folder, 1 one remote item to a local
// target, 2 local items into a remote folder, 3 a sync of folders.
// An upload batch also carries its upload mode: 0 sync, 1 sync with delete,
// 2 upload, 3 single upload. `target_name` renames the one source.
struct TransferBatch {
  std::uint8_t kind = 0;
  std::uint8_t upload_mode = 2;
  std::optional<std::string> target_name;
  std::vector<std::string> remote_sources;
  std::vector<std::filesystem::path> local_sources;
  std::string remote_target;
  std::filesystem::path local_target;
};

Result<TransferBatch> new_upload_batch(std::vector<std::filesystem::path> sources, std::string remote_folder);
Result<TransferBatch> new_download_batch(std::vector<std::string> sources, std::filesystem::path local_folder);
Result<TransferBatch> single_download_batch(std::string source, std::filesystem::path local_target);

// Asks whether to retry a remote deletion that failed: true to try again; any
// other answer records a Failed result. Stops and refusals come back as errors.
asio::awaitable<Result<bool>> record_delete_failure(const TransferControl& control, std::string path, Error error,
                                                    ResultsList& results);

}  // namespace korvane::ssh::sftp
