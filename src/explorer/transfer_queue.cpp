/*
 * Moves entries from pending through active to finished and derives the indicator and the buttons
 * from where they stand. The state is not stored as such: it is read from an entry's outcome,
 * snapshot and submitted flag, in that order of precedence. take_next makes an entry active,
 * apply_snapshot and set_active_outcome then act on whichever entry is active, and a finished
 * phase or an outcome frees the queue for the next.
 */
#include "explorer/transfer_queue.h"

#include <algorithm>

namespace korvane::explorer {

std::optional<TransferPhase> TransferEntry::phase() const {
  if (!snapshot) return std::nullopt;
  return snapshot->state;
}

bool TransferEntry::finished() const {
  return outcome || phase() == TransferPhase::Finished;
}

// With finished and pending this splits the entries three ways: exactly one of them holds for any
// entry. A stopped batch still counts as active and so holds the queue.
bool TransferEntry::active() const {
  if (outcome) return false;
  if (snapshot) return snapshot->state != TransferPhase::Finished;
  return submitted;
}

bool TransferEntry::pending() const {
  return !outcome && !snapshot && !submitted;
}

std::uint64_t TransferQueue::push(TransferJob job) {
  // Counted before the append, or the new entry would count itself and no group would ever open.
  if (unfinished_count() == 0) ++group_;
  TransferEntry entry;
  entry.job = std::move(job);
  entry.id = ++last_id_;
  entry.group = group_;
  entries_.push_back(std::move(entry));
  return last_id_;
}

// The pointer leads into the vector, so a later push, remove or clear_finished can invalidate it.
TransferEntry* TransferQueue::take_next() {
  if (current()) return nullptr;
  for (auto& e : entries_)
    if (e.pending()) {
      e.submitted = true;
      return &e;
    }
  return nullptr;
}

TransferEntry* TransferQueue::current() {
  for (auto& e : entries_)
    if (e.active()) return &e;
  return nullptr;
}

const TransferEntry* TransferQueue::current() const {
  return const_cast<TransferQueue*>(this)->current();
}

void TransferQueue::set_active_outcome(TransferOutcome outcome) {
  if (auto* e = current()) e->outcome = std::move(outcome);
}

bool TransferQueue::apply_snapshot(SharedSnapshot snapshot, std::optional<std::string> notice) {
  auto* e = current();
  if (!e || !snapshot) return false;
  e->snapshot = std::move(snapshot);
  e->notice = std::move(notice);
  // From here the snapshot alone decides whether the entry is active. A Finished one ends that,
  // and a further snapshot no longer reaches this entry.
  e->submitted = false;
  return true;
}

void TransferQueue::clear_finished() {
  // The ids must be read before the entries go. A selection may outlive its entry: ids are not
  // reused, so find then gives null.
  for (const auto& e : entries_)
    if (e.finished()) expanded_.erase(e.id);
  std::erase_if(entries_, [](const TransferEntry& e) { return e.finished(); });
}

void TransferQueue::toggle_results(std::uint64_t id) {
  if (!expanded_.erase(id)) expanded_.insert(id);
}

const TransferEntry* TransferQueue::find(std::uint64_t id) const {
  for (const auto& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

std::optional<std::uint64_t> TransferQueue::removable() const {
  if (selected_)
    if (const auto* e = find(*selected_)) {
      const auto phase = e->phase();
      if (e->finished() || phase == TransferPhase::Stopped || e->pending()) return e->id;
    }
  if (current_stopped()) return current()->id;
  return std::nullopt;
}

bool TransferQueue::remove(std::uint64_t id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e.id == id; });
  if (it == entries_.end()) return false;
  // A stopped entry without an outcome is only marked, which makes it finished; a second call
  // reaches the erase below.
  if (!it->outcome && it->phase() == TransferPhase::Stopped) {
    it->outcome = transfer_outcome::Removed{};
    return true;
  }
  if (!it->finished() && !it->pending()) return false;
  expanded_.erase(id);
  entries_.erase(it);
  return true;
}

std::size_t TransferQueue::unfinished_count() const {
  return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e.finished(); }));
}

bool TransferQueue::current_stopped() const {
  const auto* e = current();
  return e && e->phase() == TransferPhase::Stopped;
}

TransferKind TransferQueue::direction() const {
  if (const auto* e = current()) return e->job.kind;
  for (const auto& e : entries_)
    if (e.pending()) return e.job.kind;
  return TransferKind::Upload;
}

std::optional<TransferIndicator> transfer_indicator(const TransferQueue& queue, bool connected) {
  if (queue.entries().empty()) return std::nullopt;
  if (const auto* e = queue.current())
    return e->phase() == TransferPhase::Stopped ? TransferIndicator::Stopped : TransferIndicator::Transferring;
  // Only pending entries are left here, so the connection decides whether they count as moving.
  if (queue.unfinished_count() > 0) return connected ? TransferIndicator::Transferring : TransferIndicator::Stopped;
  bool any = false;
  for (const auto& e : queue.entries()) {
    // Passing this test means a snapshot exists, so the next line may dereference it. Older groups
    // and entries with an outcome have no say.
    if (e.outcome || e.group != queue.group() || e.phase() != TransferPhase::Finished) continue;
    if (e.snapshot->files_failed > 0) return TransferIndicator::PartlyFailed;
    any = true;
  }
  if (any) return TransferIndicator::Completed;
  return std::nullopt;
}

QueueButtons queue_buttons(const TransferQueue& queue, bool batch_in_flight) {
  QueueButtons b;
  const auto* current = queue.current();
  b.stop = current && current->phase() != TransferPhase::Stopped;
  b.resume = queue.current_stopped() && !batch_in_flight;
  b.discard = b.resume;
  b.remove = queue.removable().has_value();
  b.clear = std::any_of(queue.entries().begin(), queue.entries().end(), [](const auto& e) { return e.finished(); });
  return b;
}

}  // namespace korvane::explorer
