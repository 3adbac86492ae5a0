#pragma once

// A copy of the rows a host panel shows, in order (groups open while searching): a test
// reads the tree as it is drawn.

#include <vector>

#include "host/host_panel.h"
#include "host/host_rows.h"

namespace korvane::host {

struct HostPanelWatch {
  static std::vector<HostRow> rows(const HostPanel& panel) {
    std::vector<HostRow> out;
    out.reserve(panel.shown_.size());
    for (int r = 0; r < panel.shown_count(); ++r) {
      out.push_back(panel.row_at(r));
      if (panel.searching_) out.back().expanded |= out.back().node.kind == hosts::HostNodeKind::Group;
    }
    return out;
  }
};

namespace testing {

inline std::vector<HostRow> host_rows(const HostPanel& panel) {
  return HostPanelWatch::rows(panel);
}

}  // namespace testing
}  // namespace korvane::host
