#pragma once

// Answers about the host list without walking it: where the host of an id stands,
// whether a public id is taken, and the highest sort order of each group. The index
// is built from the list when first asked, follows hosts appended at the end by
// itself, and is built again after `forget`, which every operation that reorders the
// list, moves a host to another group or renumbers sort orders calls. A position that
// no longer holds its host, or a list that shrank or shifted, also makes it build again;
// debug builds check every other answer against the list.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hosts/model/records.h"

namespace korvane::hosts {

class HostIndex {
 public:
  std::optional<std::size_t> position(const std::vector<Host>& hosts, Id id);
  // True when a host of the list has the id or `note_public_id` handed it out. The index
  // keeps only hashes, so a free id may read as taken (the caller then draws another one),
  // but a taken id never reads as free.
  bool public_id_taken(const std::vector<Host>& hosts, std::string_view public_id);
  void note_public_id(std::string_view public_id);
  // The highest sort order among the group's hosts; nothing for a group without hosts.
  std::optional<std::int64_t> highest_order(const std::vector<Host>& hosts, const std::optional<Id>& group);
  void forget();

 private:
  void catch_up(const std::vector<Host>& hosts);
  void take(const Host& host, std::size_t at);

  bool built_ = false;
  std::size_t covered_ = 0;  // hosts[0, covered_) are in the index
  Id last_covered_ = 0;      // the id of hosts[covered_ - 1] when it was taken in
  std::unordered_map<Id, std::size_t> at_;
  std::unordered_set<std::size_t> public_ids_;
  std::map<std::optional<Id>, std::int64_t> highest_;
};

}  // namespace korvane::hosts
