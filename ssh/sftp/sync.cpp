/*
 * Keeps the running account of a transfer batch and hands it out as snapshots. Callers report
 * files, bytes, state changes and outcomes to TransferProgress, which updates one
 * ProgressSnapshot, recomputes totals, active time and speed, and passes a copy to the callback.
 * ResultsList keeps those copies cheap by sharing full chunks of finished items. Nothing here
 * locks, so calls on one object must not overlap. The batch builders check their input before
 * filling a request, and record_delete_failure turns a failed deletion into a question or a Failed
 * result.
 */
#include "ssh/sftp/sync.h"

#include <limits>

#include "base/saturating.h"

namespace korvane::ssh::sftp {
namespace {

using base::saturating_add;

using SteadyClock = std::chrono::steady_clock;
constexpr auto kSpeedWindow = std::chrono::seconds(3);
// Below this span a speed would rest on too little time, so it is reported as 0.
constexpr auto kMinSpan = std::chrono::milliseconds(200);
// Limits byte progress to about 20 snapshots a second; state changes and finished files are sent
// regardless.
constexpr auto kThrottle = std::chrono::milliseconds(50);

Error sftp_error(SftpError::Kind kind) {
  SftpError e;
  e.kind = kind;
  return e;
}

}  // namespace

// A full tail is frozen into a const chunk that later copies share. After 70 items there are two
// chunks of 32 and a tail of 6.
void ResultsList::push_back(ItemResult result) {
  tail_.push_back(std::move(result));
  if (tail_.size() == kChunk) {
    full_.push_back(std::make_shared<const std::vector<ItemResult>>(std::move(tail_)));
    // A moved-from vector has no promised content, so it is cleared before reuse.
    tail_.clear();
    tail_.reserve(kChunk);
  }
}

std::size_t ResultsList::size() const {
  return full_.size() * kChunk + tail_.size();
}

// Needs i < size(). With 70 items, 40 is item 8 of chunk 1, and 66 lies past the two chunks, so it
// is tail item 66 - 64 = 2.
const ItemResult& ResultsList::operator[](std::size_t i) const {
  if (i / kChunk < full_.size()) return (*full_[i / kChunk])[i % kChunk];
  return tail_[i - full_.size() * kChunk];
}

std::vector<ItemResult> ResultsList::to_vector() const {
  std::vector<ItemResult> out;
  out.reserve(size());
  for (const auto& chunk : full_) out.insert(out.end(), chunk->begin(), chunk->end());
  out.insert(out.end(), tail_.begin(), tail_.end());
  return out;
}

TransferProgress::TransferProgress(Clock clock) : clock_(std::move(clock)) {
  // An empty clock means the steady clock; a caller can pass its own to control time.
  if (!clock_) clock_ = [] { return SteadyClock::now(); };
}

// Rebuilds bytes_done from its three parts: finished files, files in flight and files an earlier
// run left part way. With 100, 40 and 10 bytes it is 150.
void TransferProgress::refresh_totals() {
  std::uint64_t done = finished_bytes_;
  for (const auto& f : files_) done = saturating_add(done, f.done);
  for (const auto& f : left_) done = saturating_add(done, f.done);
  s_.bytes_done = done;
  if (files_.empty()) return;  // the last file's fields stay until Finished
  // The file added earliest among those in flight is the one shown as current.
  const auto& first = files_.front();
  s_.current_target = first.target;
  s_.current_source = first.source;
  s_.current_done = first.done;
  s_.current_size = first.size;
}

// Active time is the closed stretches plus the open one. Speed is the byte difference between the
// oldest and newest sample over their time: 10,000,000 bytes in 2 s give 5,000,000.
void TransferProgress::refresh_clock(SteadyClock::time_point now) {
  s_.active_time = accumulated_ + (active_since_ ? now - *active_since_ : SteadyClock::duration::zero());
  s_.speed = 0;
  if (samples_.size() < 2) return;
  const auto& [t0, b0] = samples_.front();
  const auto& [t1, b1] = samples_.back();
  if (t1 - t0 < kMinSpan) return;
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  const double speed = static_cast<double>(b1 > b0 ? b1 - b0 : 0) / seconds;
  // Converting a double beyond the 64-bit range is undefined, so values close to 2^64 (about
  // 1.84e19) become the maximum instead.
  s_.speed = speed >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(speed);
}

std::uint64_t TransferProgress::progress_add_file(std::string source, std::string target, std::uint64_t size,
                                                  const SnapshotCallback& emit) {
  const std::uint64_t id = next_id_++;
  // The file is back in flight, so its leftover entry goes, or its bytes would count twice. It
  // starts at 0 until progress_add_bytes reports its position. This must precede the moves below.
  std::erase_if(left_, [&](const File& f) { return f.source == source && f.target == target; });
  files_.push_back(File{std::move(source), std::move(target), id, 0, size});
  refresh_totals();
  progress_emit(emit);
  return id;
}

// delta is what was moved just now and feeds the speed; done is the file's absolute position and
// feeds the totals. A file resumed at 600 that reports delta 50 and done 650 adds 650 to the total
// but only 50 to the speed.
void TransferProgress::progress_add_bytes(std::uint64_t id, std::uint64_t delta, std::uint64_t done,
                                          const SnapshotCallback& emit) {
  bytes_counter_ = saturating_add(bytes_counter_, delta);
  for (auto& f : files_)
    if (f.id == id) {
      f.done = done;
      break;
    }
  const auto now = clock_();
  if (active_since_) {
    // The front leaves once the next sample is itself 3 s old, so the window still spans 3 s. With
    // samples at 0, 1 and 4 s, the one at 0 goes and the span is 1 to 4.
    samples_.emplace_back(now, bytes_counter_);
    while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindow) samples_.pop_front();
  }
  refresh_totals();
  refresh_clock(now);
  // The numbers are already updated, so a skipped emit loses nothing: the next snapshot carries
  // them.
  if (last_emit_ && now - *last_emit_ < kThrottle) return;
  last_emit_ = now;
  progress_emit(emit);
}

// Time counts only while Transferring. Transferring from 10 s to 14 s, then a question until 20 s,
// gives an active time of 5 s at 21 s.
void TransferProgress::progress_set_state(TransferState state, const SnapshotCallback& emit) {
  const auto now = clock_();
  if (state != TransferState::Transferring) {
    if (active_since_) {
      accumulated_ += now - *active_since_;
      active_since_.reset();
    }
    // Dropped so that a pause is not averaged into the speed after resuming.
    samples_.clear();
  } else if (!active_since_) {
    active_since_ = now;
    samples_.clear();
    // A starting point, so that the first bytes reported afterwards already form a pair of
    // samples.
    samples_.emplace_back(now, bytes_counter_);
  }
  // A notice belongs to reconnecting and goes with any other state.
  if (state != TransferState::Reconnecting) s_.notice.reset();
  if (state == TransferState::Finished) {
    s_.current_target.clear();
    s_.current_source.clear();
    s_.current_done = 0;
    s_.current_size = 0;
  }
  s_.state = state;
  refresh_clock(now);
  progress_emit(emit);
}

void TransferProgress::progress_finish_file(std::uint64_t id, ItemResult result, std::uint64_t bytes,
                                            const SnapshotCallback& emit) {
  // Removed before the totals are rebuilt, so a finished file's bytes count through
  // finished_bytes_ alone, and those of a skipped or failed one leave bytes_done.
  std::erase_if(files_, [id](const File& f) { return f.id == id; });
  switch (result.outcome) {
    case ItemOutcome::Done:
      ++s_.files_done;
      finished_bytes_ = saturating_add(finished_bytes_, bytes);
      break;
    case ItemOutcome::Skipped:
      ++s_.files_skipped;
      s_.bytes_not_transferred = saturating_add(s_.bytes_not_transferred, bytes);
      break;
    case ItemOutcome::Failed:
      ++s_.files_failed;
      s_.bytes_not_transferred = saturating_add(s_.bytes_not_transferred, bytes);
      break;
  }
  s_.results.push_back(std::move(result));
  refresh_totals();
  progress_emit(emit);
}

void TransferProgress::progress_note_folder(ItemOutcome outcome) {
  if (outcome == ItemOutcome::Done) ++s_.folders_done;
  if (outcome == ItemOutcome::Skipped) ++s_.folders_skipped;
}

// Drops the file without an outcome; its bytes leave the total, and no snapshot is sent.
void TransferProgress::progress_remove_file(std::uint64_t id) {
  std::erase_if(files_, [id](const File& f) { return f.id == id; });
  refresh_totals();
}

// Keeps files that had progress in left_, at most one entry for a source and target pair; a file
// still at 0 has nothing to keep.
void TransferProgress::progress_clear_files() {
  for (auto& f : files_) {
    std::erase_if(left_, [&](const File& l) { return l.source == f.source && l.target == f.target; });
    if (f.done > 0) left_.push_back(std::move(f));
  }
  files_.clear();
  refresh_totals();
}

void TransferProgress::progress_add_results(std::uint64_t deleted, std::vector<ItemResult> failures) {
  s_.files_deleted = saturating_add(s_.files_deleted, deleted);
  // Total and failed rise together, so the failures count as items of the batch; successful
  // deletions have their own counter.
  s_.total_files = saturating_add(s_.total_files, failures.size());
  s_.files_failed = saturating_add(s_.files_failed, failures.size());
  for (auto& f : failures) s_.results.push_back(std::move(f));
}

void TransferProgress::progress_emit(const SnapshotCallback& emit) const {
  if (emit) emit(s_);
}

Result<TransferBatch> new_upload_batch(std::vector<std::filesystem::path> sources, std::string remote_folder) {
  if (sources.empty()) return std::unexpected(sftp_error(SftpError::Kind::NothingToUpload));
  TransferBatch b;
  b.kind = 2;
  b.local_sources = std::move(sources);
  b.remote_target = std::move(remote_folder);
  return b;
}

Result<TransferBatch> new_download_batch(std::vector<std::string> sources, std::filesystem::path local_folder) {
  if (sources.empty()) return std::unexpected(sftp_error(SftpError::Kind::NothingToDownload));
  // A relative folder would depend on the process's working directory, so it is refused.
  if (!local_folder.is_absolute()) return std::unexpected(sftp_error(SftpError::Kind::DownloadTargetRelative));
  TransferBatch b;
  b.kind = 0;
  b.remote_sources = std::move(sources);
  b.local_target = std::move(local_folder);
  return b;
}

Result<TransferBatch> single_download_batch(std::string source, std::filesystem::path local_target) {
  if (!local_target.is_absolute()) return std::unexpected(sftp_error(SftpError::Kind::DownloadTargetRelative));
  TransferBatch b;
  b.kind = 1;
  b.remote_sources.push_back(std::move(source));
  b.local_target = std::move(local_target);
  return b;
}

// The question shows the error wrapped in DeleteFailed, while the recorded result keeps the
// original one.
asio::awaitable<Result<bool>> record_delete_failure(const TransferControl& control, std::string path, Error error,
                                                    ResultsList& results) {
  SftpError failed;
  failed.kind = SftpError::Kind::DeleteFailed;
  Error detail(failed, error);
  auto answer = co_await ask_transfer_question(control, path, std::move(detail), 3);
  // If the question itself ends in an error, such as a stop, nothing is recorded.
  if (!answer) co_return std::unexpected(answer.error());
  // 3 is the answer that asks for another try, so the failure is not recorded.
  if (answer->second == 3) co_return true;
  results.push_back(ItemResult{std::move(path), std::move(error), ItemOutcome::Failed});
  co_return false;
}

}  // namespace korvane::ssh::sftp
