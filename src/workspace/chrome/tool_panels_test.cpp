// The sidebar's table of panels: a panel made on first show comes only then and goes when
// its tool is switched off; one that cannot be made leaves its tool's empty state.
#include "workspace/chrome/tool_panels.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "kubernetes/panel.h"
#include "processes/process_panel.h"
#include "workspace/chrome/tool_sidebar.h"

namespace korvane::workspace {
namespace {

using settings::SidebarTool;

TEST(ToolPanels, KubernetesComesOnFirstShowAndGoesWhenSwitchedOff) {
  ToolSidebar sidebar;
  install_tool_panels(sidebar, {});
  // No hosts store: no snippets panel, and the switch does not offer the tool.
  EXPECT_EQ(snippet_panel(sidebar), nullptr);
  EXPECT_FALSE(sidebar.offers(SidebarTool::Snippets));
  EXPECT_NE(process_panel(sidebar), nullptr);
  EXPECT_EQ(kubernetes_panel(sidebar), nullptr);
  EXPECT_TRUE(sidebar.offers(SidebarTool::Kubernetes));

  ToolTarget local;
  local.kind = ToolTarget::Kind::LocalTerminal;
  local.tab_key = 1;
  sidebar.follow_target(local, true);
  EXPECT_EQ(kubernetes_panel(sidebar), nullptr);  // another tool is in sight
  sidebar.show_tool(SidebarTool::Kubernetes);
  QPointer<kubernetes::KubernetesPanel> made = kubernetes_panel(sidebar);
  ASSERT_NE(made, nullptr);
  sidebar.show_tool(SidebarTool::Processes);
  EXPECT_EQ(kubernetes_panel(sidebar), made);  // kept while the tool is on

  release_tool_panel(sidebar, SidebarTool::Kubernetes);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(kubernetes_panel(sidebar), nullptr);
  // A panel made at once stays.
  release_tool_panel(sidebar, SidebarTool::Processes);
  EXPECT_NE(process_panel(sidebar), nullptr);
}

}  // namespace
}  // namespace korvane::workspace
