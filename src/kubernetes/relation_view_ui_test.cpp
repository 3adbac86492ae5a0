// The Relationships tab over a loopback sshd whose host runs Debian's kubectl against the
// fake API server: a Deployment's ReplicaSets page by three, a node opens and Back returns.
#include <gtest/gtest.h>

#include "kubernetes/test_cluster.h"

#include <QLabel>
#include <algorithm>

#include "app/actions/action_binding.h"
#include "kubernetes/details.h"
#include "kubernetes/relation_view.h"
#include "shared/button.h"

namespace korvane::kubernetes {
namespace {

using Json = testsupport::KubeApiServer::Json;
using Kind = app::KubernetesCommandKind;

TEST(KubernetesRelationsUi, ADeploymentsReplicaSetsPageOpenAndGoBack) {
  Cluster cluster;
  Json web = cluster.api.dry_run({"create", "deployment", "web", "--image=nginx", "-n", "shop"});
  cluster.api.add(web);
  const Json stored = cluster.api.object("apps/v1", "deployments", "shop", "web");
  for (int i = 0; i < 4; ++i) {
    Json rs = Json::parse(R"({"apiVersion": "apps/v1", "kind": "ReplicaSet", "metadata": {"namespace": "shop"}})");
    rs["metadata"]["name"] = "web-" + std::to_string(i);
    rs["metadata"]["ownerReferences"] = Json::array({Json{{"apiVersion", "apps/v1"},
                                                          {"kind", "Deployment"},
                                                          {"name", "web"},
                                                          {"uid", stored["metadata"]["uid"]},
                                                          {"controller", true}}});
    cluster.api.add(rs);
  }
  // Another deployment's set of the same namespace is listed but not related.
  cluster.api.add(Json::parse(R"({"apiVersion": "apps/v1", "kind": "ReplicaSet", "metadata": {"name": "api-1",
      "namespace": "shop", "ownerReferences": [{"kind": "Deployment", "name": "api"}]}})"));
  // The graph's listings of every set; the Details tab's related pods list them by the selector too.
  const auto set_listings = [&] {
    return static_cast<std::size_t>(
        std::ranges::count_if(cluster.api.requests_to("GET /apis/apps/v1/namespaces/shop/replicasets?"),
                              [](const std::string& r) { return r.find("labelSelector=") == std::string::npos; }));
  };
  auto view = cluster.connect();
  QPointer<terminal::TerminalView> terminal(view.get());
  KubernetesDetails d(
      {"web", "shop", ResourceKind::Deployment, std::nullopt}, "it's",
      engine_sender([terminal]() -> terminal::TerminalEngine* { return terminal ? &terminal->engine() : nullptr; }));
  app::on_action(&d, app::ActionId::KubernetesAction, [&d](const app::Action& a) {
    if (const auto* command = std::get_if<app::KubernetesCommand>(&a.payload)) d.apply_kubernetes_action(*command);
  });
  d.resize(1000, 700);
  d.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !d.loading(); }, 30000));
  d.apply_kubernetes_action({Kind::SelectDetailsTab, {}, static_cast<std::int64_t>(DetailsTab::Relationships)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.relations().loaded(); }, 30000));
  EXPECT_TRUE(d.relations().notices().empty());
  EXPECT_EQ(set_listings(), 1U);

  const auto card = [&](std::string_view name) {
    return d.findChild<shared::Button*>(
        QString::fromStdString("k8s-graph-node:k8s-resource:replicasets:shop/" + std::string(name)));
  };
  ASSERT_NE(card("web-0"), nullptr);
  EXPECT_NE(card("web-2"), nullptr);
  EXPECT_EQ(card("web-3"), nullptr) << "three cards a page";
  EXPECT_EQ(card("api-1"), nullptr);
  EXPECT_EQ(card("web-0")->accessibleName(), "ReplicaSet · web-0 · shop");
  // Each card's dot has its group's colour; the resource in view is highlighted, not a call to action.
  EXPECT_EQ(card("web-0")->property("kitAccent").toString(), "muted.foreground");
  auto* self = d.findChild<shared::Button*>("k8s-graph-node:k8s-resource:deployments:shop/web");
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->property("kitCurrent").toBool());
  EXPECT_EQ(self->variant(), shared::ButtonVariant::Outline);
  EXPECT_FALSE(card("web-0")->property("kitCurrent").toBool());
  if (auto* account = d.findChild<shared::Button*>("k8s-graph-node:k8s-resource:serviceaccounts:shop/default")) {
    EXPECT_EQ(account->property("kitAccent").toString(), "base.cyan");
  }
  // The graph's summary names each link and then what it is.
  const QString summary = d.findChild<QWidget*>("k8s-relation-graph")->accessibleName();
  EXPECT_TRUE(summary.startsWith("web \u2192 ")) << summary.toStdString();
  EXPECT_TRUE(summary.contains("\nOwns\n")) << summary.toStdString();
  auto* next = d.findChild<QWidget*>("k8s-graph-downstream-next");
  ASSERT_NE(next, nullptr);
  QTest::mouseClick(next, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return card("web-3") != nullptr; }, 5000));
  EXPECT_EQ(card("web-0"), nullptr);

  // Back within 30 s finds the relationships in the cache: no second listing.
  QTest::mouseClick(card("web-3"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.resource().name == "web-3" && !d.loading(); }, 30000));
  EXPECT_EQ(d.active_tab(), DetailsTab::Relationships);
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.relations().loaded(); }, 30000));
  EXPECT_NE(d.findChild<QWidget*>("k8s-graph-node:k8s-resource:deployments:shop/web"), nullptr) << "its owner above";
  d.apply_kubernetes_action({Kind::Back, {}, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.resource().name == "web" && d.relations().loaded(); }, 30000));
  EXPECT_EQ(set_listings(), 1U);
  EXPECT_EQ(d.back_depth(), 0U);

  // Refresh reads them again and starts the columns on their first page.
  d.apply_kubernetes_action({Kind::SetRelationPage, {}, 1, 1});
  d.apply_kubernetes_action({Kind::RefreshRelations, {}, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.relations().loaded(); }, 30000));
  EXPECT_EQ(set_listings(), 2U);
  EXPECT_EQ(d.relations().pages()[1], 0U);
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
