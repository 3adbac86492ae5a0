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

// True for an empty search; else whether the lower-cased name, address or user name of
// the host contains the trimmed, lower-cased text.
bool host_matches_search(const hosts::Host& host, std::string_view search);

std::vector<HostRow> build_host_rows(const hosts::HostData& data, std::string_view search);

}  // namespace korvane::host
