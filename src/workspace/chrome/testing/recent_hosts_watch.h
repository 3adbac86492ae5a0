#pragma once

// The host a recent host list has selected: a test checks what a press selected.

#include <optional>

#include "workspace/chrome/recent_hosts.h"

namespace korvane::workspace {

struct RecentHostListWatch {
  static const std::optional<hosts::Id>& selected(const RecentHostList& the_list) { return the_list.selected_; }
};

namespace testing {

inline const std::optional<hosts::Id>& selected(const RecentHostList& the_list) {
  return RecentHostListWatch::selected(the_list);
}

}  // namespace testing
}  // namespace korvane::workspace
