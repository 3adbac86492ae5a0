#pragma once

// A tool sidebar's title row: a test finds the buttons a tool puts there.

#include "workspace/chrome/tool_sidebar.h"

namespace korvane::workspace {

struct ToolSidebarWatch {
  // The title row of the dock ("tool-sidebar-title").
  static QWidget* title(const ToolSidebar& sidebar) { return sidebar.title_; }
};

namespace testing {

inline QWidget* title(const ToolSidebar& sidebar) {
  return ToolSidebarWatch::title(sidebar);
}

}  // namespace testing
}  // namespace korvane::workspace
