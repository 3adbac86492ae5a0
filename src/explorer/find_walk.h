#pragma once

// One file search over a remote folder tree: a depth-first walk that keeps at most
// four listings outstanding (FindLimits), matches every listed name on this side, walks links to
// folders and never a folder twice (by the path the server resolved). A hostile tree
// cannot make it grow without end: past `cap` results or queued folders it stops.
// Request ids of a search window start above kFindFirstId, so the explorer can route
// replies by the id alone. One thread: the owner's.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "explorer/file_entry.h"
#include "explorer/find_masks.h"
#include "ssh/sftp/events.h"
#include "ssh/sftp/requests.h"

namespace korvane::explorer {

inline constexpr std::uint64_t kFindFirstId = std::uint64_t(1) << 62;
inline constexpr std::size_t kFindInFlight = 4;
inline constexpr std::size_t kFindCap = 200'000;

inline bool is_find_request(std::uint64_t id) {
  return id >= kFindFirstId;
}

// The ids of one search window, increasing across its searches.
class FindIds {
 public:
  std::uint64_t take() { return ++last_; }

 private:
  friend struct FindIdsWatch;  // the tests' look at the last id it gave (testing/)
  std::uint64_t last_ = kFindFirstId;
};

enum class FindOutcome : std::uint8_t { Running, Done, Stopped, Failed };

struct FoundEntry {
  FileEntry entry;
  std::string folder;  // as the walk requested it
  // The name in full Unicode lower case: the masks match it and the sorts compare it.
  std::string key;
  std::string path() const;
};

// A column of the results (0 name, 1 folder, 2 size, 3 modified) and its direction.
struct FoundSort {
  int column = 0;
  bool descending = false;
};
// The results' order, for a stable sort: folders and links to folders first in either
// direction; then the column, if any, with the default order (folder, then lower-case
// name) breaking its ties; without a column the default order alone.
bool found_before(const FoundEntry& a, const FoundEntry& b, const std::optional<FoundSort>& sort);

// At most `in_flight` listings outstanding; a stop past `cap` results or queued folders.
struct FindLimits {
  std::size_t in_flight = kFindInFlight;
  std::size_t cap = kFindCap;
};

// A listing reply as the worker's transport hands it over: the listing or its error text.
using FindReply = std::expected<ssh::sftp::RemoteListing, std::string>;

class FindWalk {
 public:
  // Sends one listing request; false when the worker is gone.
  using Send = std::function<bool(ssh::sftp::request::List)>;

  FindWalk(std::string root, NameMasks masks, bool include_hidden, FindLimits limits = {});

  // Sends listings while fewer than the limit are outstanding. A path no request can hold
  // fails at once with `invalid_path_text`; a send that fails keeps its slot.
  void pump(FindIds& ids, const Send& send, std::string_view invalid_path_text);
  // Takes one reply; false when it is not this search's (late, or never asked).
  // The caller pumps afterwards.
  bool handle(std::uint64_t id, FindReply reply);
  // Drops the results `gone` names (deleted from the window); the rest keep their order.
  void forget_results(const std::function<bool(const FoundEntry&)>& gone) { std::erase_if(results_, gone); }
  // Ends the search: nothing more is asked or taken, and the results are sorted.
  void end(FindOutcome outcome, std::string message = {});

  FindOutcome outcome() const { return outcome_; }
  const std::string& message() const { return message_; }  // when Failed
  const std::vector<FoundEntry>& results() const { return results_; }
  const std::string& current_folder() const { return current_folder_; }
  std::uint64_t unreadable() const { return unreadable_; }

 private:
  friend struct FindWalkWatch;  // the tests' look at its root, cap and requests (testing/)
  void take_listing(const std::string& folder, ssh::sftp::RemoteListing listing);
  void finish_if_complete();

  std::string root_;
  NameMasks masks_;
  bool include_hidden_;
  FindLimits limits_;
  std::deque<std::string> queue_;
  std::vector<FoundEntry> results_;
  std::string current_folder_;
  FindOutcome outcome_ = FindOutcome::Running;
  std::string message_;
  std::unordered_map<std::uint64_t, std::string> pending_;
  std::unordered_set<std::string> visited_;
  std::uint64_t unreadable_ = 0;
  bool capped_ = false;
};

}  // namespace korvane::explorer
