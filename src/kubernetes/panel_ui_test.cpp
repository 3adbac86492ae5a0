// The Kubernetes panel over a loopback sshd whose host runs Debian's kubectl against the
// fake API server, its actions handed back as the workspace does.
#include <gtest/gtest.h>

#include "terminal/qt/terminal_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include "app/actions/action_binding.h"
#include "i18n/i18n.h"
#include "kubernetes/mutation_flow.h"
#include "kubernetes/panel.h"
#include "kubernetes/resource_rows.h"
#include "shared/menu.h"
#include "shared/button.h"
#include "shared/code_editor.h"
#include "shared/dialog.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "kubernetes/test_cluster.h"
#include "ssh_terminal/worker.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;

// The panel's actions come back to it, as the workspace routes them.
void route_to_itself(KubernetesPanel& panel) {
  app::on_action(&panel, app::ActionId::KubernetesAction, [&panel](const app::Action& a) {
    if (const auto* command = std::get_if<app::KubernetesCommand>(&a.payload)) panel.handle_kubernetes_action(*command);
  });
}

QStringList names_of(KubernetesPanel& panel) {
  QStringList out;
  for (const auto& row : *panel.resources()) out << QString::fromStdString(row.namespace_ + "/" + row.name);
  return out;
}

bool settled(KubernetesPanel& panel) {
  return QTest::qWaitFor([&] { return !panel.loading(); }, 30000);
}

TEST(KubernetesPanelUi, ListsContextsNamespacesAndKindsAndSearches) {
  Cluster cluster;
  cluster.api.add_copies(cluster.api.dry_run({"run", "web", "--image=nginx", "--labels=app=web"}), "default", 3);
  cluster.api.add_copies(cluster.api.dry_run({"run", "db", "--image=postgres"}), "data", 2);
  cluster.api.add(cluster.api.dry_run({"create", "namespace", "data"}));
  cluster.api.add(cluster.api.dry_run({"create", "namespace", "default"}));
  cluster.api.add(cluster.api.dry_run({"create", "deployment", "api", "--image=nginx", "-n", "data"}));

  cluster.api.clear_requests();
  KubernetesPanel panel;
  route_to_itself(panel);
  panel.resize(420, 800);
  panel.show();
  EXPECT_TRUE(cluster.api.requests().empty());
  auto view = cluster.connect();
  auto port = tool_panel::terminal_port(*view);
  panel.follow({tool_panel::PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 1}}, true});
  ASSERT_TRUE(settled(panel));
  ASSERT_FALSE(panel.error()) << *panel.error();
  EXPECT_EQ(panel.context(), "it's");
  EXPECT_EQ(panel.contexts(), (std::vector<std::string>{"it's", "本番"}));
  EXPECT_EQ(panel.namespaces(), (std::vector<std::string>{"data", "default"}));
  EXPECT_EQ(names_of(panel),
            (QStringList{"data/db-0", "data/db-1", "default/web-0", "default/web-1", "default/web-2"}));
  EXPECT_EQ(panel.findChild<QLabel*>("k8s-count")->text(), "Resources: 5 · Namespaces: 2");

  auto* search = panel.findChild<QLineEdit*>("k8s-search");
  search->setText("  APP=W");
  auto* list = panel.findChild<QAbstractItemView*>("k8s-resources");
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(panel.findChild<QLabel*>("k8s-count")->text(), "Resources: 3 · Namespaces: 2");
  search->clear();

  // Each part of a painted row answers the pointer with its own tooltip.
  auto* rows = panel.findChild<QAbstractItemView*>("k8s-resources");
  const QRect cell = rows->visualRect(rows->model()->index(0, 0));
  const auto tip_at = [&](QPoint at) {
    QHelpEvent help(QEvent::ToolTip, at, rows->viewport()->mapToGlobal(at));
    QApplication::sendEvent(rows->viewport(), &help);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) return qobject_cast<QLabel*>(w)->text();
    return QString();
  };
  const ResourceRow& first = panel.resources()->front();
  const QRect more = more_button_rect(cell);
  struct Tip {
    QPoint at;
    QString text;
  };
  for (const Tip& t :
       {Tip{more.center(), "Resource actions"},
        Tip{QPoint(cell.left() + 40, cell.top() + cell.height() / 3), QString::fromStdString(first.name)},
        Tip{QPoint(more.left() - 40, cell.top() + cell.height() / 3),
            QString::fromStdString(first.status ? first.status->text : "\u2014")},
        Tip{QPoint(cell.left() + 40, cell.bottom() - cell.height() / 4),
            QString::fromStdString(first.namespace_ + " · " + first.summary)},
        Tip{QPoint(cell.left() + 10, cell.center().y()), "View details…"}})
    EXPECT_EQ(tip_at(t.at), t.text) << t.at.x() << "," << t.at.y();

  // The kind select, as the user confirms a choice: one update later the list is Deployments.
  auto* kinds = panel.findChild<shared::Select*>("k8s-kind");
  ASSERT_EQ(kinds->count(), 19);
  kinds->setFocus();
  QTest::keyClick(kinds, Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.kind() == ResourceKind::Deployment; }, 5000));
  ASSERT_TRUE(settled(panel));
  EXPECT_EQ(names_of(panel), (QStringList{"data/api"}));

  // Nodes hides the type and namespace rows; back to Resources restores the kind.
  panel.findChild<QTabBar*>("k8s-sections")->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.kind() == ResourceKind::Node; }, 5000));
  ASSERT_TRUE(settled(panel));
  EXPECT_FALSE(panel.findChild<QWidget*>("k8s-kind")->isVisible());
  EXPECT_TRUE(cluster.api.requests_to("GET /api/v1/nodes?").size() == 1);
  panel.findChild<QTabBar*>("k8s-sections")->setCurrentIndex(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.kind() == ResourceKind::Deployment; }, 5000));
  ASSERT_TRUE(settled(panel));

  // A namespace: no contexts read again, the pods of that namespace only.
  cluster.api.clear_requests();
  panel.handle_kubernetes_action({app::KubernetesCommandKind::SelectNamespace, {"data"}});
  ASSERT_TRUE(settled(panel));
  EXPECT_EQ(panel.chosen_namespace(), "data");
  EXPECT_EQ(cluster.api.requests_to("GET /apis/apps/v1/namespaces/data/deployments?").size(), 1U);
  EXPECT_TRUE(cluster.api.requests_to("GET /api/v1/namespaces?").empty());

  // Enter on a row opens its details.
  list->setFocus();
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.details() != nullptr; }, 5000));
  EXPECT_EQ(panel.details()->resource().name, "api");
  // The details view's own actions reach it through the panel.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.details()->loading(); }, 30000));
  EXPECT_EQ(panel.details()->status()->text, "0/1");
  panel.handle_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(DetailsTab::Yaml)});
  EXPECT_EQ(panel.details()->active_tab(), DetailsTab::Yaml);
  panel.handle_kubernetes_action({app::KubernetesCommandKind::CloseDetails});
  EXPECT_EQ(panel.details(), nullptr);
  Cluster::close(*view);
}

TEST(KubernetesPanelUi, WaitsForTheConnectionAndDropsStaleLoads) {
  Cluster cluster;
  cluster.api.add_copies(cluster.api.dry_run({"run", "web", "--image=nginx"}), "default", 2);
  KubernetesPanel panel;
  route_to_itself(panel);
  panel.show();
  // A view whose terminal is not connected yet: the error says so, the load waits.
  auto view = std::make_unique<terminal::TerminalView>(
      std::make_shared<ssh_terminal::SshTransportFactory>(cluster.world.request,
                                                          ssh::testing::plan_for(*cluster.server, ssh::AuthKind::Key)),
      terminal::TerminalViewOptions{}, nullptr);
  auto port = tool_panel::terminal_port(*view);
  panel.follow({tool_panel::PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 7}}, true});
  ASSERT_TRUE(settled(panel));
  EXPECT_FALSE(panel.error()) << *panel.error();
  EXPECT_EQ(panel.resources()->size(), 2U);

  // A slow server: a refresh and then a choice of kind; only the newest load applies.
  cluster.api.set_delay(300ms);
  panel.handle_kubernetes_action({app::KubernetesCommandKind::Refresh});
  const auto stale = panel.generation();
  panel.handle_kubernetes_action({app::KubernetesCommandKind::SelectKind, {}, int(ResourceKind::Service)});
  EXPECT_GT(panel.generation(), stale);
  ASSERT_TRUE(settled(panel));
  EXPECT_TRUE(panel.resources()->empty());
  EXPECT_EQ(panel.kind(), ResourceKind::Service);

  // Hidden: nothing loads; another terminal: everything read again.
  panel.follow({tool_panel::PanelTarget{port, app::TabRef{app::TabKind::RemoteTerminal, 7}}, false});
  EXPECT_FALSE(panel.loading());
  panel.follow({});
  EXPECT_TRUE(panel.contexts().empty());
  Cluster::close(*view);
}

QMenu* shown_menu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == "k8s-resource-menu" && m->isVisible()) return m;
  return nullptr;
}

QStringList entries_of(QMenu& menu) {
  QStringList out;
  for (QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
  return out;
}

TEST(KubernetesPanelUi, EachRowHasAMenuButtonBesideItsMainButton) {
  Cluster cluster;
  cluster.api.add(cluster.api.dry_run({"run", "web", "--image=nginx", "-n", "shop"}));
  cluster.api.add(cluster.api.dry_run({"create", "secret", "generic", "db", "--from-literal=a=b", "-n", "shop"}));
  QWidget window;
  window.resize(1200, 800);
  auto* panel = new KubernetesPanel(&window);
  route_to_itself(*panel);
  panel->resize(420, 700);
  window.show();
  auto view = cluster.connect();
  panel->follow(
      {tool_panel::PanelTarget{tool_panel::terminal_port(*view), app::TabRef{app::TabKind::RemoteTerminal, 1}}, true});
  ASSERT_TRUE(settled(*panel));
  auto* list = panel->findChild<QAbstractItemView*>("k8s-resources");
  struct Case {
    ResourceKind kind;
    const char* id;
    QStringList entries;
  };
  const Case cases[] = {
      {ResourceKind::Pod, "k8s-resource:pods:shop/web", {"Edit YAML", "Restart", "—", "Delete", "—", "Copy name"}},
      {ResourceKind::Secret, "k8s-resource:secrets:shop/db", {"Delete", "—", "Copy name"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    panel->handle_kubernetes_action({app::KubernetesCommandKind::SelectKind, {}, int(c.kind)});
    ASSERT_TRUE(settled(*panel));
    ASSERT_EQ(list->model()->rowCount(), 1);
    const QModelIndex row = list->model()->index(0, 0);
    EXPECT_EQ(row.data(ButtonIdsRole).toStringList(), (QStringList{QString(c.id) + ":open", QString(c.id) + ":more"}));
    const QRect more = more_button_rect(list->visualRect(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, more.center());
    ASSERT_TRUE(QTest::qWaitFor([] { return shown_menu() != nullptr; }, 5000));
    EXPECT_EQ(entries_of(*shown_menu()), c.entries);
    EXPECT_EQ(panel->details(), nullptr) << "the menu button opens no details";
    shown_menu()->close();
  }
  // The main button, left of the menu button, opens the details.
  const QRect cell = list->visualRect(list->model()->index(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + cell.width() / 3, cell.center().y()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->details() != nullptr; }, 5000));
  EXPECT_EQ(panel->details()->resource().name, "db");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->details()->loading(); }, 30000));
  panel->handle_kubernetes_action({app::KubernetesCommandKind::CloseDetails});
  EXPECT_EQ(panel->details(), nullptr);
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
