/*
 * Runs the kind, selector and owner tests over tables of small JSON texts, each row with the
 * answer it should give. Most of the rows sit in pairs or groups that differ in one detail, so a
 * failing row points to the rule that changed. Malformed values are among them, since these must
 * give a plain negative answer and not throw.
 */
#include "kubernetes/relations_match.h"

#include <gtest/gtest.h>

namespace korvane::kubernetes {
namespace {

TEST(KubernetesRelationsMatchTest, KindsByNameAndGroup) {
  // An empty apiVersion has no slash and so reads as the core group, which fits Pod. Leaving
  // apiVersion out skips the group test: the ReplicaSet without one is accepted, while the one
  // from "extensions" is refused because its group is not "apps". The last two rows have a kind
  // that is no string and a value that is no object.
  const std::pair<std::string_view, std::optional<ResourceKind>> cases[] = {
      {R"({"kind": "Deployment", "apiVersion": "apps/v1"})", ResourceKind::Deployment},
      {R"({"kind": "Deployment", "apiVersion": "v1"})", std::nullopt},
      {R"({"kind": "Pod", "apiVersion": "v1"})", ResourceKind::Pod},
      {R"({"kind": "Pod", "apiVersion": "apps/v1"})", std::nullopt},
      {R"({"kind": "Pod", "apiVersion": ""})", ResourceKind::Pod},
      {R"({"kind": "PVC", "apiVersion": "v1"})", ResourceKind::PersistentVolumeClaim},
      {R"({"kind": "PersistentVolumeClaim", "apiVersion": "v1"})", ResourceKind::PersistentVolumeClaim},
      {R"({"kind": "HPA", "apiVersion": "autoscaling/v2"})", ResourceKind::HorizontalPodAutoscaler},
      {R"({"kind": "persistentvolumeclaim", "apiVersion": "v1"})", std::nullopt},
      {R"({"kind": "ReplicaSet"})", ResourceKind::ReplicaSet},
      {R"({"kind": "ReplicaSet", "apiVersion": "extensions/v1beta1"})", std::nullopt},
      {R"({"kind": "Ingress", "apiVersion": "networking.k8s.io/v1"})", ResourceKind::Ingress},
      {R"({"kind": "StorageClass", "apiVersion": "storage.k8s.io/v1"})", ResourceKind::StorageClass},
      {R"({"kind": "Node", "apiVersion": "v1"})", ResourceKind::Node},
      {R"({"kind": 5})", std::nullopt},
      {R"(["Pod"])", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(resource_kind_of(Json::parse(text)), want) << text;
}

TEST(KubernetesRelationsMatchTest, Selectors) {
  // Both JSON fields are text, and "null" as labels stands for an object that has none.
  struct Case {
    std::string_view selector;
    std::string_view labels;
    SelectorShape shape;
    bool selects;
  };
  using enum SelectorShape;
  // The same {} selects nothing as Plain and everything as Structured. For NotIn, labels without
  // "tier" pass because the value is not found and the result is negated; with tier "db" it is
  // found and the row turns false. The lower-case "in" is an unknown operator and fails, although
  // the value would match. In the last row the key is a number, so the expression fails before
  // DoesNotExist is looked at.
  const Case cases[] = {
      {R"({"app": "web"})", R"({"app": "web", "tier": "front"})", Plain, true},
      {R"({"app": "web"})", R"({"app": "api"})", Plain, false},
      {R"({"app": "web"})", "null", Plain, false},
      {R"({})", R"({"app": "web"})", Plain, false},
      {"null", R"({"app": "web"})", Plain, false},
      {R"({})", R"({"app": "web"})", Structured, true},
      {R"({"matchLabels": {}})", "null", Structured, true},
      {R"({"matchExpressions": []})", R"({"a": "b"})", Structured, true},
      {R"({"matchLabels": {"n": 1}})", R"({"n": "1"})", Structured, false},
      {R"({"matchLabels": {"app": "web"}, "matchExpressions": [{"key": "tier", "operator": "NotIn", "values": ["db"]}]})",
       R"({"app": "web"})", Structured, true},
      {R"({"matchLabels": {"app": "web"}, "matchExpressions": [{"key": "tier", "operator": "NotIn", "values": ["db"]}]})",
       R"({"app": "web", "tier": "db"})", Structured, false},
      {R"({"matchExpressions": [{"key": "tier", "operator": "In", "values": ["db", "cache"]}]})",
       R"({"tier": "cache"})", Structured, true},
      {R"({"matchExpressions": [{"key": "tier", "operator": "In"}]})", R"({"tier": "cache"})", Structured, false},
      {R"({"matchExpressions": [{"key": "tier", "operator": "in", "values": ["cache"]}]})", R"({"tier": "cache"})",
       Structured, false},
      {R"({"matchExpressions": [{"key": "tier", "operator": "NotIn", "values": []}]})", R"({"tier": "x"})", Structured,
       true},
      {R"({"matchExpressions": [{"key": "tier", "operator": "Exists"}]})", R"({"tier": ""})", Structured, true},
      {R"({"matchExpressions": [{"key": "tier", "operator": "Exists"}]})", "null", Structured, false},
      {R"({"matchExpressions": [{"key": "tier", "operator": "DoesNotExist"}]})", "null", Structured, true},
      {R"({"matchExpressions": [{"key": 1, "operator": "DoesNotExist"}]})", "null", Structured, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selector_matches(Json::parse(c.selector), Json::parse(c.labels), c.shape), c.selects)
        << c.selector << " over " << c.labels;
}

TEST(KubernetesRelationsMatchTest, Owners) {
  const Json owner = Json::parse(R"({"metadata": {"name": "web-5d9", "namespace": "shop", "uid": "u1"}})");
  // The same owner without a uid, to show that a reference's uid is then not compared.
  const Json no_uid = Json::parse(R"({"metadata": {"name": "web-5d9", "namespace": "shop"}})");
  // An empty `ns` leaves the namespace out altogether, which is not the same as setting it to an
  // empty string.
  const auto pod = [](std::string_view ns, std::string_view refs) {
    Json p = Json::parse(R"({"metadata": {"name": "web-5d9-x"}})");
    if (!ns.empty()) p["metadata"]["namespace"] = ns;
    p["metadata"]["ownerReferences"] = Json::parse(refs);
    return p;
  };
  struct Case {
    Json object;
    // Points at one of the two owners above, which live until the loop is done.
    const Json* owner;
    bool owned;
  };
  // The reference with uid "u2" is the telling one: against `owner` it differs from "u1" and is
  // refused, against `no_uid` it is accepted by kind and name. The row with a Node first shows
  // that the search goes on past a reference that does not fit. In the last row the references are
  // a single object and not an array, which counts as having none.
  const Case cases[] = {
      {pod("shop", R"([{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "web-5d9", "uid": "u1"}])"), &owner,
       true},
      {pod("shop", R"([{"kind": "ReplicaSet", "name": "web-5d9"}])"), &owner, true},
      {pod("shop", R"([{"kind": "ReplicaSet", "name": "web-5d9", "uid": "u2"}])"), &owner, false},
      {pod("shop", R"([{"kind": "ReplicaSet", "name": "web-5d9", "uid": "u2"}])"), &no_uid, true},
      {pod("other", R"([{"kind": "ReplicaSet", "name": "web-5d9", "uid": "u1"}])"), &owner, false},
      {pod("", R"([{"kind": "ReplicaSet", "name": "web-5d9", "uid": "u1"}])"), &owner, false},
      {pod("shop", R"([{"kind": "Deployment", "name": "web-5d9", "uid": "u1"}])"), &owner, false},
      {pod("shop", R"([{"kind": "ReplicaSet", "apiVersion": "extensions/v1beta1", "name": "web-5d9"}])"), &owner,
       false},
      {pod("shop", R"([{"kind": "Node", "name": "n"}, {"kind": "ReplicaSet", "name": "web-5d9"}])"), &owner, true},
      {pod("shop", R"({"kind": "ReplicaSet", "name": "web-5d9"})"), &owner, false},
  };
  // The kind asked for is ReplicaSet throughout, so the Deployment row fails on its kind alone,
  // its name and uid being right.
  for (const auto& c : cases)
    EXPECT_EQ(is_owned_by(c.object, ResourceKind::ReplicaSet, *c.owner), c.owned) << c.object.dump();
}

}  // namespace
}  // namespace korvane::kubernetes
