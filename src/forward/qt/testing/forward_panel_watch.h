#pragma once

// The rows a forward panel lists and the one selected: a test checks what a change listed.

#include <optional>
#include <vector>

#include "forward/qt/forward_panel.h"

namespace korvane::forward {

struct ForwardPanelWatch {
  static const std::vector<ForwardRowData>& rows(const ForwardPanel& panel) { return panel.rows_; }
  static std::optional<hosts::Id> selected(const ForwardPanel& panel) { return panel.selected_; }
};

namespace testing {

inline const std::vector<ForwardRowData>& rows(const ForwardPanel& panel) {
  return ForwardPanelWatch::rows(panel);
}

inline std::optional<hosts::Id> selected(const ForwardPanel& panel) {
  return ForwardPanelWatch::selected(panel);
}

}  // namespace testing
}  // namespace korvane::forward
