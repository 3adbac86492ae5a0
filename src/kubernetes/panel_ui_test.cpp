// The Kubernetes panel's loads over a loopback sshd whose host runs Debian's kubectl against
// the fake API server; what its controls send is clicked through the workspace (see the
// workspace's Kubernetes tests).
#include <gtest/gtest.h>

#include "terminal/qt/terminal_view.h"

#include <QTest>
#include <chrono>
#include <memory>

#include "kubernetes/panel.h"
#include "kubernetes/testing/test_cluster.h"
#include "ssh_terminal/worker.h"
#include "tool_panel/panel_target.h"
#include "tool_panel/terminal_port.h"
#include "kubernetes/testing/panel_watch.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;

bool settled(KubernetesPanel& panel) {
  return QTest::qWaitFor([&] { return !testing::loading(panel); }, 30000);
}

TEST(KubernetesPanelUi, WaitsForTheConnectionAndDropsStaleLoads) {
  Cluster cluster;
  cluster.api.add_copies(cluster.api.dry_run({"run", "web", "--image=nginx"}), "default", 2);
  cluster.api.clear_requests();
  KubernetesPanel panel(nullptr);
  panel.show();
  EXPECT_TRUE(cluster.api.requests().empty()) << "a panel that follows nothing reads nothing";
  // A view whose terminal is not connected yet: the error says so, the load waits.
  auto view = std::make_unique<terminal::TerminalView>(
      std::make_shared<ssh_terminal::SshTransportFactory>(cluster.world.request,
                                                          ssh::testing::plan_for(*cluster.server, ssh::AuthKind::Key)),
      terminal::TerminalViewOptions{}, nullptr);
  auto port = tool_panel::terminal_port(*view);
  panel.follow({tool_panel::PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 7}}, true});
  ASSERT_TRUE(settled(panel));
  EXPECT_FALSE(testing::error(panel)) << *testing::error(panel);
  EXPECT_EQ(testing::resources(panel)->size(), 2U);

  // A slow server: a refresh and then a choice of kind; only the newest load applies.
  cluster.api.set_delay(300ms);
  panel.handle_kubernetes_action({app::KubernetesCommandKind::Refresh});
  const auto stale = testing::generation(panel);
  panel.handle_kubernetes_action({app::KubernetesCommandKind::SelectKind, {}, int(ResourceKind::Service)});
  EXPECT_GT(testing::generation(panel), stale);
  ASSERT_TRUE(settled(panel));
  EXPECT_TRUE(testing::resources(panel)->empty());
  EXPECT_EQ(testing::kind(panel), ResourceKind::Service);

  // Hidden: nothing loads; another terminal: everything read again.
  panel.follow({tool_panel::PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 7}}, false});
  EXPECT_FALSE(testing::loading(panel));
  panel.follow({});
  EXPECT_TRUE(testing::contexts(panel).empty());
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
