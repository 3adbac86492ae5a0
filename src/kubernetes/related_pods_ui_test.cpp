// The Details tab's related pods over a loopback sshd whose host runs Debian's kubectl
// against the fake API server: a Deployment lists the pods of its ReplicaSets, one opens in
// the view and Back returns to the Deployment.
#include <gtest/gtest.h>

#include "kubernetes/testing/test_cluster.h"

#include "kubernetes/details.h"
#include "kubernetes/testing/details_state.h"
#include "shared/button.h"

namespace korvane::kubernetes {
namespace {

using Json = testsupport::KubeApiServer::Json;
using Kind = app::KubernetesCommandKind;
using testing::state_of;

Json owned_by(std::string_view kind, std::string_view name, const Json& uid) {
  return Json::array(
      {Json{{"apiVersion", "apps/v1"}, {"kind", kind}, {"name", name}, {"uid", uid}, {"controller", true}}});
}

void add_pod(testsupport::KubeApiServer& api, const std::string& name, Json owners) {
  Json pod = api.dry_run({"run", name, "--image=nginx", "-n", "shop", "--labels=app=web"});
  pod["metadata"]["ownerReferences"] = std::move(owners);
  api.add(pod);
}

std::vector<std::string> row_names(const KubernetesDetails& d) {
  std::vector<std::string> out;
  for (const auto& row : state_of(d).related_pods()) out.push_back(row.name);
  return out;
}

TEST(KubernetesRelatedPodsUi, ADeploymentsPodsOpenAndBackReturns) {
  Cluster cluster;
  cluster.api.add(cluster.api.dry_run({"create", "deployment", "web", "--image=nginx", "-n", "shop"}));
  const Json uid = cluster.api.object("apps/v1", "deployments", "shop", "web")["metadata"]["uid"];
  for (const char* set : {"web-old", "web-new"}) {
    Json rs = Json::parse(R"({"apiVersion": "apps/v1", "kind": "ReplicaSet",
        "metadata": {"namespace": "shop", "labels": {"app": "web"}}, "spec": {"selector": {"matchLabels": {"app": "web"}}}})");
    rs["metadata"]["name"] = set;
    rs["metadata"]["ownerReferences"] = owned_by("Deployment", "web", uid);
    cluster.api.add(rs);
  }
  const auto set_uid = [&](const char* name) {
    return cluster.api.object("apps/v1", "replicasets", "shop", name)["metadata"]["uid"];
  };
  add_pod(cluster.api, "web-new-b", owned_by("ReplicaSet", "web-new", set_uid("web-new")));
  add_pod(cluster.api, "web-old-a", owned_by("ReplicaSet", "web-old", set_uid("web-old")));
  // Same labels, another Deployment's ReplicaSet: not web's.
  add_pod(cluster.api, "api-x", owned_by("ReplicaSet", "api-1", Json("u-api")));
  auto view = cluster.connect();
  KubernetesDetails d({"web", "shop", ResourceKind::Deployment, std::nullopt}, "it's", sender_of(*view));
  d.resize(900, 700);
  d.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_of(d).loading() && !state_of(d).related_pods().empty(); }, 30000));
  EXPECT_EQ(state_of(d).related_pods_error(), std::nullopt);
  EXPECT_EQ(row_names(d), (std::vector<std::string>{"web-new-b", "web-old-a"}));
  // Both listings asked the cluster for the Deployment's selector only.
  for (const char* path : {"GET /apis/apps/v1/namespaces/shop/replicasets?", "GET /api/v1/namespaces/shop/pods?"}) {
    const auto asked = cluster.api.requests_to(path);
    ASSERT_EQ(asked.size(), 1U) << path;
    EXPECT_NE(asked.front().find("labelSelector=app%3Dweb"), std::string::npos) << asked.front();
  }

  auto* row = d.findChild<shared::Button*>("k8s-related:web-old-a");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, 5000));
  EXPECT_EQ(d.findChild<shared::Button*>("k8s-related:api-x"), nullptr);
  // Its click goes to the panel and the workspace (workspace_tool_dialogs_test); here the view's side.
  d.apply_kubernetes_action({Kind::OpenRelatedPod, {"web-old-a"}, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return state_of(d).resource().kind == ResourceKind::Pod && state_of(d).resource().name == "web-old-a" &&
               !state_of(d).loading();
      },
      30000));
  EXPECT_EQ(state_of(d).back_depth(), 1U);
  EXPECT_EQ(state_of(d).load_error(), std::nullopt);
  EXPECT_EQ(state_of(d).active_tab(), DetailsTab::Details);
  // A pod selects no pods: the section is gone.
  EXPECT_EQ(d.findChild<QWidget*>("k8s-related-pods"), nullptr);

  d.apply_kubernetes_action({Kind::Back, {}, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return state_of(d).resource().kind == ResourceKind::Deployment && !state_of(d).loading() &&
               !state_of(d).related_pods().empty();
      },
      30000));
  EXPECT_EQ(state_of(d).back_depth(), 0U);
  EXPECT_EQ(row_names(d), (std::vector<std::string>{"web-new-b", "web-old-a"}));
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
