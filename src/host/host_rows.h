#pragma once

// The rows of the hosts tree, flattened in the order they are shown: a group's subgroups,
// then its hosts, each by sort order. A collapsed group hides what is under it; a search
// shows the matching hosts under all of their groups, opened.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/data/host_data.h"
#include "hosts/data/moves.h"

namespace korvane::host {

struct HostRow {
  hosts::HostNode node;
  int depth = 0;
  bool expanded = false;  // groups: their rows follow
  std::string label;      // the name; a host without one shows its address
  std::string detail;     // hosts: user@address:port
};

// The whole tree, built once per change of the hosts data: every reachable group and host
// in the order shown with every group open, and each host's lower-cased search text, so
// that a keystroke in the search only compares bytes.
class HostTree {
 public:
  HostTree() = default;
  explicit HostTree(const hosts::HostData& data);

  // The entries shown for a search, in order; an empty search follows the groups' folding.
  std::vector<std::uint32_t> shown(std::string_view search) const;
  // A group's `expanded` is its stored flag, whatever a search shows.
  const HostRow& entry(std::uint32_t index) const { return entries_[index]; }
  std::size_t size() const { return entries_.size(); }

 private:
  // A host's name, address and user name in `keys_`, lower-cased, each ended by a NUL.
  struct KeySpan {
    std::uint32_t begin = 0, name_end = 0, address_end = 0, end = 0;
  };
  struct Builder;

  std::vector<HostRow> entries_;      // pre-order
  std::vector<std::uint32_t> end_;    // past the last entry under each one
  std::vector<std::int32_t> parent_;  // the enclosing group's entry; -1 at the top
  std::vector<KeySpan> spans_;        // one per entry; a group's is empty
  std::string keys_;                  // all of them in one buffer: no allocation per host
};

// True for an empty search; else whether the lower-cased name, address or user name of
// the host contains the trimmed, lower-cased text.
bool host_matches_search(const hosts::Host& host, std::string_view search);

}  // namespace korvane::host
