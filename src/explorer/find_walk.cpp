/*
 * Walks a remote tree by turning queued folders into listing requests and replies into results and
 * further queued folders. `pump` moves a folder from `queue_` to `pending_` under a new id;
 * `handle` takes it out again and, for a good listing, lets `take_listing` match the names and
 * queue the subfolders. The owner must alternate the two until the outcome is no longer Running.
 * `end` is the one way out of that state, and it sorts the results with `found_before`.
 */
#include "explorer/find_walk.h"

#include <algorithm>
#include <tuple>

#include "base/unicode.h"
#include "explorer/pane_paths.h"

namespace korvane::explorer {

std::string FoundEntry::path() const {
  return entry_remote_path(folder, entry.name);
}

FindWalk::FindWalk(std::string root, NameMasks masks, bool include_hidden, FindLimits limits)
    : root_(std::move(root)), masks_(std::move(masks)), include_hidden_(include_hidden), limits_(limits) {
  queue_.push_back(root_);
  current_folder_ = root_;
}

void FindWalk::pump(FindIds& ids, const Send& send, std::string_view invalid_path_text) {
  for (;;) {
    std::vector<std::uint64_t> refused;
    while (outcome_ == FindOutcome::Running && pending_.size() < limits_.in_flight && !queue_.empty()) {
      std::string folder = std::move(queue_.front());
      queue_.pop_front();
      const std::uint64_t id = ids.take();
      current_folder_ = folder;
      if (folder.empty() || folder.find('\0') != std::string::npos)
        refused.push_back(id);
      else
        send(ssh::sftp::request::List{id, folder});  // a worker gone keeps the slot
      // The id is recorded after the send, so a reply must not be passed to `handle` from inside
      // `send`: it would be turned away as unknown.
      pending_.emplace(id, std::move(folder));
    }
    if (refused.empty()) return;
    // Refused paths are answered after the inner loop, when they are in `pending_` and `handle`
    // can find them. That frees their slots, so the outer loop tries to fill them again.
    for (const std::uint64_t id : refused) handle(id, std::unexpected(std::string(invalid_path_text)));
  }
}

bool FindWalk::handle(std::uint64_t id, FindReply reply) {
  const auto found = pending_.find(id);
  if (found == pending_.end()) return false;
  const std::string folder = std::move(found->second);
  pending_.erase(found);
  if (!reply) {
    if (folder == root_) {
      end(FindOutcome::Failed, std::move(reply.error()));
      return true;
    }
    ++unreadable_;
  } else if (visited_.insert(reply->path).second) {
    // Reached the first time a resolved path is seen. A link /a/up that resolves back to /a yields
    // nothing here, which is what ends link loops.
    take_listing(folder, std::move(*reply));
  }
  finish_if_complete();
  return true;
}

void FindWalk::take_listing(const std::string& folder, ssh::sftp::RemoteListing listing) {
  struct Keyed {
    FileEntry entry;
    std::string key;
  };
  std::vector<Keyed> entries;
  entries.reserve(listing.entries.size());
  for (auto& e : listing.entries) {
    // Dropped even when hidden names are wanted, or a folder would list itself and its parent as
    // its children.
    if (e.name == "." || e.name == "..") continue;
    if (!include_hidden_ && e.name.starts_with('.')) continue;
    FileEntry entry = entry_from_listing(std::move(e));
    std::string key = base::unicode_lower(entry.name);
    entries.push_back({std::move(entry), std::move(key)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<std::string> children;
  for (Keyed& keyed : entries) {
    const bool folder_like = keyed.entry.folder_like();
    // The child's path is built before the entry is moved into the results. Folders are queued
    // whether or not a mask matches them.
    if (folder_like) children.push_back(entry_remote_path(folder, keyed.entry.name));
    if (any_mask_matches(folder_like ? masks_.folders : masks_.files, code_points(keyed.key)))
      results_.push_back({std::move(keyed.entry), folder, std::move(keyed.key)});
  }
  // Inserting at the front keeps the walk depth-first and the children in name order: with /lib
  // and /var waiting, a child of /etc goes ahead of both.
  queue_.insert(queue_.begin(), std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()));
  // Checked after a whole listing, so the results can exceed the cap by what one listing adds.
  if (results_.size() >= limits_.cap || queue_.size() >= limits_.cap) {
    capped_ = true;
    end(FindOutcome::Stopped);
  }
}

void FindWalk::finish_if_complete() {
  if (outcome_ == FindOutcome::Running && pending_.empty() && queue_.empty()) end(FindOutcome::Done);
}

void FindWalk::end(FindOutcome outcome, std::string message) {
  outcome_ = outcome;
  message_ = std::move(message);
  // With `pending_` emptied, late replies find no id and `handle` returns false for them.
  queue_.clear();
  pending_.clear();
  std::stable_sort(results_.begin(), results_.end(),
                   [](const FoundEntry& a, const FoundEntry& b) { return found_before(a, b, std::nullopt); });
}

bool found_before(const FoundEntry& a, const FoundEntry& b, const std::optional<FoundSort>& sort) {
  if (a.entry.folder_like() != b.entry.folder_like()) return a.entry.folder_like();
  const auto by_default = [](const FoundEntry& x) { return std::tie(x.folder, x.key); };
  if (!sort) return by_default(a) < by_default(b);
  // Every case returns the same tuple type, as the lambda needs a single return type; the slots a
  // column does not use hold constants.
  const auto key = [column = sort->column](const FoundEntry& r) {
    switch (column) {
      case 1: return std::tuple(r.folder, std::uint64_t(0), std::uint64_t(0));
      case 2: return std::tuple(std::string(), r.entry.size, std::uint64_t(0));
      // A result without a time sorts below every time, 1970's first second among them.
      case 3:
        // Widening before adding 1 keeps the largest 32-bit time from wrapping to 0, the value for
        // no time. Time 0 becomes 1 and 5 becomes 6.
        return std::tuple(std::string(), std::uint64_t(0),
                          r.entry.modified ? std::uint64_t{*r.entry.modified} + 1 : std::uint64_t(0));
      default: return std::tuple(r.key, std::uint64_t(0), std::uint64_t(0));
    }
  };
  // Swapping the operands, rather than negating the answer, keeps equal rows "not before" each
  // other, as the sort requires. It reverses the tie-break too.
  const FoundEntry& first = sort->descending ? b : a;
  const FoundEntry& second = sort->descending ? a : b;
  if (key(first) != key(second)) return key(first) < key(second);
  return by_default(first) < by_default(second);
}

}  // namespace korvane::explorer
