#pragma once

// A copy of the rows a host panel shows, in order (groups open while searching): a test
// reads the tree as it is drawn. Its tree, search field and model: a test drives the tree.

#include <vector>

#include "host/host_panel.h"
#include "host/host_rows.h"

namespace korvane::host {

struct HostPanelWatch {
  static shared::TreeView* tree(const HostPanel& panel) { return panel.tree_; }
  static shared::TextInput* search(const HostPanel& panel) { return panel.search_; }
  static HostRowsModel* model(const HostPanel& panel) { return panel.model_; }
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

inline shared::TreeView* tree(const HostPanel& panel) {
  return HostPanelWatch::tree(panel);
}

inline shared::TextInput* search(const HostPanel& panel) {
  return HostPanelWatch::search(panel);
}

inline HostRowsModel* model(const HostPanel& panel) {
  return HostPanelWatch::model(panel);
}

}  // namespace testing
}  // namespace korvane::host
