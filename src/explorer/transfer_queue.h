#pragma once

// An explorer's uploads and downloads in the order the user confirmed them. The
// worker runs one batch at a time: the queue says which job goes next, keeps the
// latest progress of the running one, and keeps finished entries until the user
// removes or clears them. Nothing of it is saved.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ssh/sftp/sync.h"

namespace korvane::explorer {

enum class TransferKind : std::uint8_t { Upload, Download };

// Sources are local paths for an upload, remote paths for a download; the target is
// a folder of the other side.
struct TransferJob {
  TransferKind kind = TransferKind::Upload;
  std::vector<std::string> sources;
  std::string target;
  bool operator==(const TransferJob&) const = default;
};

namespace transfer_outcome {
struct Removed {};    // removed while stopped
struct Discarded {};  // the stopped batch's partial files were thrown away
struct NotStarted {   // the job could not be made into a batch
  std::string reason;
};
}  // namespace transfer_outcome
using TransferOutcome =
    std::variant<transfer_outcome::Removed, transfer_outcome::Discarded, transfer_outcome::NotStarted>;

using TransferPhase = ssh::sftp::TransferState;
using SharedSnapshot = std::shared_ptr<const ssh::sftp::ProgressSnapshot>;

struct TransferEntry {
  TransferJob job;
  SharedSnapshot snapshot;            // none until the worker reports the batch
  std::optional<std::string> notice;  // the snapshot's reconnect error, as text
  std::optional<TransferOutcome> outcome;
  std::uint64_t id = 0;
  std::uint64_t group = 0;
  bool submitted = false;  // handed to the worker, no snapshot yet

  std::optional<TransferPhase> phase() const;
  bool finished() const;
  bool active() const;
  bool pending() const;
};

class TransferQueue {
 public:
  // Appends a job and returns its id (the first is 1). It joins the current group
  // while some entry is unfinished, else opens a new one.
  std::uint64_t push(TransferJob job);
  // When no entry is active: marks the first pending entry submitted and returns it.
  TransferEntry* take_next();
  // The first active entry; at most one is active.
  TransferEntry* current();
  const TransferEntry* current() const;
  // Gives the current entry an outcome; nothing without one.
  void set_active_outcome(TransferOutcome outcome);
  // Replaces the current entry's snapshot; false (dropped) without a current entry.
  bool apply_snapshot(SharedSnapshot snapshot, std::optional<std::string> notice);
  void clear_finished();
  void toggle_results(std::uint64_t id);
  void select(std::uint64_t id) { selected_ = id; }
  // The entry Remove acts on: the selected one when it may go, else a stopped current one.
  std::optional<std::uint64_t> removable() const;
  // Deletes the entry, or marks a stopped one Removed; false when nothing changed.
  bool remove(std::uint64_t id);

  const std::vector<TransferEntry>& entries() const { return entries_; }
  const TransferEntry* find(std::uint64_t id) const;
  std::optional<std::uint64_t> selected() const { return selected_; }
  const std::set<std::uint64_t>& expanded() const { return expanded_; }
  std::uint64_t group() const { return group_; }
  std::size_t unfinished_count() const;
  bool current_stopped() const;
  // The direction of the current entry, else of the first pending one, else upload.
  TransferKind direction() const;

 private:
  std::vector<TransferEntry> entries_;
  std::optional<std::uint64_t> selected_;
  std::set<std::uint64_t> expanded_;
  std::uint64_t last_id_ = 0;
  std::uint64_t group_ = 0;
};

enum class TransferIndicator : std::uint8_t { Transferring, Stopped, PartlyFailed, Completed };
// The one-word summary of the queue; none for an empty queue or one with nothing to say.
std::optional<TransferIndicator> transfer_indicator(const TransferQueue& queue, bool connected);

// Which of the queue's five buttons can be pressed now.
struct QueueButtons {
  bool resume = false;
  bool stop = false;
  bool remove = false;
  bool discard = false;
  bool clear = false;
  bool operator==(const QueueButtons&) const = default;
};
QueueButtons queue_buttons(const TransferQueue& queue, bool batch_in_flight);

}  // namespace korvane::explorer
