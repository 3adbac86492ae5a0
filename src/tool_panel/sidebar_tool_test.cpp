// The tools' names as the switch, the sidebar and the settings show them.
#include "tool_panel/sidebar_tool.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace korvane::tool_panel {
namespace {

using settings::SidebarTool;

TEST(SidebarTools, FourProductNamesStayTheSameInEveryLanguage) {
  EXPECT_EQ(tool_kind_label(SidebarTool::Tmux), "tmux");
  EXPECT_EQ(tool_kind_label(SidebarTool::Docker), "Docker");
  EXPECT_EQ(tool_kind_label(SidebarTool::Kubernetes), "Kubernetes");
  EXPECT_EQ(tool_kind_label(SidebarTool::Gpu), "GPU/NPU");
  EXPECT_EQ(tool_kind_label(SidebarTool::Connections), i18n::localize("tools.kind.connections"));
  EXPECT_EQ(tool_kind_label(SidebarTool::Assistant), i18n::localize("tools.kind.assistant"));
  EXPECT_EQ(tool_kind_label(SidebarTool::Projects), i18n::localize("tools.kind.projects"));
}

}  // namespace
}  // namespace korvane::tool_panel
