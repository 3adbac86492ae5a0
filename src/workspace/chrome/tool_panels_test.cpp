// The sidebar's table of panels: the panels come after the window's first frame, or when
// asked for before; a panel made on first show comes only then and goes when its tool is
// switched off; one that cannot be made leaves its tool's empty state. The sidebar's title
// where it is narrow.
#include "workspace/chrome/tool_panels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "i18n/i18n.h"
#include "kubernetes/panel.h"
#include "processes/process_panel.h"
#include "shared/elided_label.h"
#include "tool_panel/sidebar_tool.h"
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

// Where the sidebar is narrow, the tool's name and the host are cut with "…" inside the
// title, never hard at its edge; the title's tooltip gives both whole.
TEST(ToolSidebarTitle, ANarrowTitleIsCutWithAnEllipsisAndWholeInItsTooltip) {
  const struct {
    const char* locale;
    SidebarTool tool;
  } cases[] = {{"ja", SidebarTool::Assistant}, {"ja", SidebarTool::Docker}, {"en", SidebarTool::Docker}};
  const QString host = QStringLiteral("build-server-frankfurt-01");
  for (const auto& c : cases) {
    i18n::set_locale(c.locale);
    SCOPED_TRACE(c.locale + std::string(" ") + tool_panel::tool_kind_label(c.tool).toStdString());
    QWidget window;
    window.resize(700, 500);
    auto* sidebar = new ToolSidebar(&window);
    ToolTarget remote;
    remote.kind = ToolTarget::Kind::Terminal;
    remote.tab_key = 1;
    remote.host_name = host;
    sidebar->follow_target(remote, true);
    sidebar->show_tool(c.tool);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* title = sidebar->findChild<QWidget*>(QStringLiteral("tool-sidebar-title"));
    auto* tool = sidebar->findChild<shared::ElidedLabel*>(QStringLiteral("tool-sidebar-tool"));
    auto* name = sidebar->findChild<shared::ElidedLabel*>(QStringLiteral("tool-sidebar-host"));
    ASSERT_TRUE(title && tool && name);
    const QString label = tool_panel::tool_kind_label(c.tool);
    for (const int width : {600, 200, 100}) {
      SCOPED_TRACE(width);
      sidebar->setGeometry(0, 0, width, 400);
      QTest::qWait(30);
      EXPECT_EQ(title->toolTip(), label + QStringLiteral(" · ") + host);
      for (const shared::ElidedLabel* part : {tool, name}) {
        const QString drawn = part->shown_text();
        EXPECT_TRUE(drawn == part->full_text() || drawn.isEmpty() || drawn.endsWith(QChar(0x2026)))
            << drawn.toStdString();
        EXPECT_LE(part->fontMetrics().horizontalAdvance(drawn), part->contentsRect().width());
        EXPECT_LE(part->mapTo(title, QPoint(part->width(), 0)).x(), title->width()) << "inside the title";
      }
      if (width == 600) {
        EXPECT_EQ(tool->shown_text(), label);
        EXPECT_EQ(name->shown_text(), host);
      }
      // The host's end goes first, behind "…"; then the tool's name too.
      if (width == 200) {
        EXPECT_TRUE(name->shown_text().endsWith(QChar(0x2026))) << name->shown_text().toStdString();
      }
      if (width == 100) {
        EXPECT_NE(tool->shown_text() + name->shown_text(), label + host);
      }
    }
  }
  i18n::set_locale("en");
}

}  // namespace
}  // namespace korvane::workspace
