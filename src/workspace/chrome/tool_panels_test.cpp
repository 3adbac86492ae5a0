// The sidebar's table of panels: the panels come after the window's first frame, or when
// asked for before; a panel made on first show comes only then and goes when its tool is
// switched off; one that cannot be made leaves its tool's empty state.
#include "workspace/chrome/tool_panels.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include "kubernetes/panel.h"
#include "processes/process_panel.h"
#include "workspace/chrome/tool_sidebar.h"

namespace korvane::workspace {
namespace {

using settings::SidebarTool;

bool process_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The sidebar is hidden at start: its panels must not hold the window's first frame back.
TEST(ToolPanels, PanelsComeAfterTheWindowsFirstFrameOrWhenAskedForBefore) {
  QWidget window;
  window.resize(400, 300);
  auto* sidebar = new ToolSidebar(&window);
  install_tool_panels(*sidebar, {});
  EXPECT_EQ(made_tool_panel_of(*sidebar, SidebarTool::Processes), nullptr);
  // Asked for before the first frame: made now.
  EXPECT_NE(process_panel(*sidebar), nullptr);
  EXPECT_EQ(made_tool_panel_of(*sidebar, SidebarTool::Monitor), nullptr);
  window.show();
  ASSERT_TRUE(process_until([&] { return made_tool_panel_of(*sidebar, SidebarTool::Monitor) != nullptr; }));
  EXPECT_EQ(made_tool_panel_of(*sidebar, SidebarTool::Kubernetes), nullptr) << "made on first show only";
}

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
