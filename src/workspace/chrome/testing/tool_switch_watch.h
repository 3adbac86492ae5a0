#pragma once

// The tools a tool switch offers, in order: a test checks what a terminal's kind offers.

#include <vector>

#include "workspace/chrome/tool_switch.h"

namespace korvane::workspace {

struct ToolSwitchWatch {
  static const std::vector<settings::SidebarTool>& tools(const ToolSwitch& the_switch) { return the_switch.tools_; }
};

namespace testing {

inline const std::vector<settings::SidebarTool>& tools(const ToolSwitch& the_switch) {
  return ToolSwitchWatch::tools(the_switch);
}

}  // namespace testing
}  // namespace korvane::workspace
