/*
 * Checks how relations between Kubernetes objects are extracted, walked and listed, using small
 * JSON objects and no cluster. extract_relations gives the graph of all the objects passed in,
 * build_relation_graph cuts it down to what surrounds a focus, and scoped_neighbours and
 * reference_targets read ordered lists out of an extracted graph. Nodes are keyed by row id and
 * edges hold two such ids, so expectations are written through id() and has_edge(). Three of the
 * tests share shop(), so a change to one object there can shift expectations in each of them.
 */
#include "kubernetes/relations.h"

#include <gtest/gtest.h>

#include "kubernetes/relation_scope.h"

namespace korvane::kubernetes {
namespace {

using enum ResourceKind;
using enum RelationKind;

// A malformed literal makes parse throw, so a typo in a fixture stops the test here and does not
// surface as a missing edge later.
Json object(std::string_view text) {
  return Json::parse(text);
}

// A shop namespace as a user meets it: web (Deployment) with an old and a new ReplicaSet and
// their pods, a Service, Ingress and EndpointSlice in front, storage and configuration behind,
// an HPA and a PDB, and a pod of another Deployment that the Service's selector also takes.
std::vector<TaggedObject> shop() {
  // Several objects carry a deliberate trap. web-old-a names its owner without a uid, so the name
  // alone must match. api-a is owned by a ReplicaSet that is not in the list. The slice refers to
  // web-old-a with uid "stale" while the pod has "p2", and its third target is of the unknown kind
  // Widget. The headless Service has an empty selector, which must select nothing. The budget's
  // DoesNotExist on "tier" leaves out api-a, although its app label matches.
  return {
      {Deployment, object(R"({"metadata": {"name": "web", "namespace": "shop", "uid": "d1"},
          "spec": {"selector": {"matchLabels": {"app": "web"}}, "template": {"spec": {
            "serviceAccountName": "web-sa", "containers": [{"name": "app", "envFrom": [{"configMapRef": {"name": "web-env"}}]}],
            "volumes": [{"name": "data", "persistentVolumeClaim": {"claimName": "data"}}]}}}})")},
      {ReplicaSet, object(R"({"metadata": {"name": "web-old", "namespace": "shop", "uid": "r1",
          "ownerReferences": [{"apiVersion": "apps/v1", "kind": "Deployment", "name": "web", "uid": "d1", "controller": true}]}})")},
      {ReplicaSet, object(R"({"metadata": {"name": "web-new", "namespace": "shop", "uid": "r2",
          "ownerReferences": [{"apiVersion": "apps/v1", "kind": "Deployment", "name": "web", "uid": "d1", "controller": true}]}})")},
      {Pod, object(R"({"metadata": {"name": "web-new-a", "namespace": "shop", "uid": "p1", "labels": {"app": "web"},
          "ownerReferences": [{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "web-new", "uid": "r2"}]},
          "spec": {"nodeName": "worker-1", "serviceAccountName": "web-sa",
            "containers": [{"name": "app", "image": "nginx:1.27", "volumeMounts": [{"name": "data"}],
                            "env": [{"name": "K", "valueFrom": {"secretKeyRef": {"name": "web-key"}}}]},
                           {"name": "sidecar", "volumeMounts": [{"name": "conf"}]}],
            "volumes": [{"name": "data", "persistentVolumeClaim": {"claimName": "data"}},
                        {"name": "conf", "configMap": {"name": "web-conf"}}]},
          "status": {"phase": "Running"}})")},
      {Pod, object(R"({"metadata": {"name": "web-old-a", "namespace": "shop", "uid": "p2", "labels": {"app": "web"},
          "ownerReferences": [{"kind": "ReplicaSet", "name": "web-old"}]}, "spec": {"nodeName": "worker-2"}})")},
      {Pod,
       object(
           R"({"metadata": {"name": "api-a", "namespace": "shop", "uid": "p3", "labels": {"app": "web", "tier": "api"},
          "ownerReferences": [{"kind": "ReplicaSet", "name": "api-1", "uid": "r9"}]}})")},
      {Pod, object(R"({"metadata": {"name": "elsewhere", "namespace": "other", "labels": {"app": "web"}}})")},
      {Service, object(R"({"metadata": {"name": "web", "namespace": "shop"}, "spec": {"selector": {"app": "web"}}})")},
      {Service, object(R"({"metadata": {"name": "headless", "namespace": "shop"}, "spec": {"selector": {}}})")},
      {Ingress, object(R"({"metadata": {"name": "front", "namespace": "shop"}, "spec": {
          "rules": [{"http": {"paths": [{"backend": {"service": {"name": "web"}}}, {"backend": {"resource": {"name": "bucket"}}}]}}],
          "tls": [{"secretName": "front-tls"}]}})")},
      {EndpointSlice,
       object(R"({"metadata": {"name": "web-x1", "namespace": "shop", "labels": {"kubernetes.io/service-name": "web"}},
          "endpoints": [{"targetRef": {"kind": "Pod", "name": "web-new-a", "uid": "p1"}},
                        {"targetRef": {"kind": "Pod", "name": "web-old-a", "uid": "stale"}},
                        {"targetRef": {"kind": "Widget", "name": "w"}}]})")},
      {PersistentVolumeClaim, object(R"({"metadata": {"name": "data", "namespace": "shop", "uid": "c1"},
          "spec": {"volumeName": "pv-1", "storageClassName": "fast"}})")},
      {PersistentVolume, object(R"({"metadata": {"name": "pv-1", "uid": "v1"},
          "spec": {"storageClassName": "fast", "claimRef": {"name": "data", "namespace": "shop", "uid": "c1"}}})")},
      {StorageClass, object(R"({"metadata": {"name": "fast"}})")},
      {ConfigMap, object(R"({"metadata": {"name": "web-conf", "namespace": "shop"}})")},
      {Secret, object(R"({"metadata": {"name": "web-key", "namespace": "shop"}})")},
      {ServiceAccount,
       object(R"({"metadata": {"name": "web-sa", "namespace": "shop"}, "imagePullSecrets": [{"name": "registry"}]})")},
      {HorizontalPodAutoscaler, object(R"({"metadata": {"name": "web", "namespace": "shop"},
          "spec": {"scaleTargetRef": {"apiVersion": "apps/v1", "kind": "Deployment", "name": "web"}}})")},
      {PodDisruptionBudget, object(R"({"metadata": {"name": "web", "namespace": "shop"},
          "spec": {"selector": {"matchLabels": {"app": "web"}, "matchExpressions": [{"key": "tier", "operator": "DoesNotExist"}]}}})")},
  };
}

// The order is kind, namespace, name, unlike ResourceRef, which starts with the name.
// Cluster-scoped kinds such as Node or PersistentVolume take an empty namespace, and a container
// name turns a pod's id into the id of one container in it.
std::string id(ResourceKind kind, std::string ns, std::string name, std::optional<std::string> container = {}) {
  return k8s_resource_row_id(ResourceRef{std::move(name), std::move(ns), kind, std::move(container)});
}

// An exact lookup: direction and kind both count. Edges run from the owner to the owned, from the
// selector to the selected and from the user to the thing used, so swapped arguments find nothing.
bool has_edge(const RelationGraph& g, const std::string& from, const std::string& to, RelationKind kind) {
  return g.edges.contains(RelationEdge{from, to, kind});
}

// The focus is the Deployment, but extraction is not limited to its surroundings: edges that never
// touch web, such as ServiceAccount to image pull Secret, must be there too.
TEST(KubernetesRelationsTest, ExtractionFindsEveryRelationOfTheNamespace) {
  const RelationGraph g = extract_relations({"web", "shop", Deployment, {}}, shop());
  const auto web = id(Deployment, "shop", "web");
  const auto pod = id(Pod, "shop", "web-new-a");
  const auto app = id(Pod, "shop", "web-new-a", "app");
  const auto sidecar = id(Pod, "shop", "web-new-a", "sidecar");
  // The last field says whether the edge must exist. The false rows mark the limits: app does not
  // mount web-conf because only sidecar has a volumeMount named "conf", while the pod declares the
  // volume and so gets the edge itself. A selector stops at its namespace, a target with another
  // uid is not the same pod, and a volume's name must not be taken for a claim's name.
  const std::tuple<std::string, std::string, RelationKind, bool> cases[] = {
      {web, id(ReplicaSet, "shop", "web-new"), Owns, true},
      {id(ReplicaSet, "shop", "web-new"), pod, Owns, true},
      {id(ReplicaSet, "shop", "web-old"), id(Pod, "shop", "web-old-a"), Owns, true},
      {id(Namespace, "", "shop"), web, Contains, true},
      {id(Node, "", "worker-1"), pod, Runs, true},
      {pod, app, Contains, true},
      {app, id(PersistentVolumeClaim, "shop", "data"), Mounts, true},
      {app, id(Secret, "shop", "web-key"), Uses, true},
      {app, id(ConfigMap, "shop", "web-conf"), Mounts, false},
      {sidecar, id(ConfigMap, "shop", "web-conf"), Mounts, true},
      {pod, id(ConfigMap, "shop", "web-conf"), Mounts, true},
      {pod, id(ServiceAccount, "shop", "web-sa"), Uses, true},
      {web, id(ServiceAccount, "shop", "web-sa"), Uses, true},
      {web, id(ConfigMap, "shop", "web-env"), Uses, true},
      {id(Service, "shop", "web"), pod, Selects, true},
      {id(Service, "shop", "web"), id(Pod, "shop", "api-a"), Selects, true},
      {id(Service, "shop", "web"), id(Pod, "other", "elsewhere"), Selects, false},
      {id(Ingress, "shop", "front"), id(Service, "shop", "web"), Routes, true},
      {id(Ingress, "shop", "front"), id(Secret, "shop", "front-tls"), Uses, true},
      {id(Service, "shop", "web"), id(EndpointSlice, "shop", "web-x1"), Routes, true},
      {id(EndpointSlice, "shop", "web-x1"), pod, Routes, true},
      {id(EndpointSlice, "shop", "web-x1"), id(Pod, "shop", "web-old-a"), Routes, false},
      {id(PersistentVolumeClaim, "shop", "data"), id(PersistentVolume, "", "pv-1"), Binds, true},
      {id(PersistentVolumeClaim, "shop", "pv-1"), id(PersistentVolume, "", "pv-1"), Binds, false},
      {id(PersistentVolume, "", "pv-1"), id(StorageClass, "", "fast"), Uses, true},
      {id(PersistentVolumeClaim, "shop", "data"), id(PersistentVolume, "", "pv-1"), Binds, true},
      {id(ServiceAccount, "shop", "web-sa"), id(Secret, "shop", "registry"), Uses, true},
      {id(HorizontalPodAutoscaler, "shop", "web"), web, Scales, true},
      {id(PodDisruptionBudget, "shop", "web"), pod, Protects, true},
      {id(PodDisruptionBudget, "shop", "web"), id(Pod, "shop", "api-a"), Protects, false},
  };
  // The ids go into the message because the loop shares one line, which alone would not tell the
  // failing row.
  for (const auto& [from, to, kind, present] : cases)
    EXPECT_EQ(has_edge(g, from, to, kind), present) << from << " → " << to << " " << relation_text_key(kind);
  // An Ingress backend may name a resource in place of a service; "bucket" is such a one and must
  // not appear as a Service.
  EXPECT_FALSE(g.nodes.contains(id(Service, "shop", "bucket")));
  // A container's detail joins the list it stands in and its image. The sidecar gives no image, so
  // a dash takes that place.
  EXPECT_EQ(g.nodes.at(app).detail, "containers · nginx:1.27");
  EXPECT_EQ(g.nodes.at(sidecar).detail, "containers · —");
  // A container is no object of its own: it counts as read because its pod was listed, and it
  // carries the pod's uid.
  EXPECT_TRUE(g.nodes.at(app).read);
  EXPECT_EQ(g.nodes.at(app).uid, "p1");
  // api-1 is known only from api-a's owner reference. It still gets a node, so the edge has an
  // end, but the node is marked as not read.
  EXPECT_FALSE(g.nodes.at(id(ReplicaSet, "shop", "api-1")).read);
  EXPECT_TRUE(g.nodes.at(pod).status.has_value());
  // No edge may point outside the node map, or a lookup of its end with at() would throw.
  for (const auto& e : g.edges) EXPECT_TRUE(g.nodes.contains(e.from) && g.nodes.contains(e.to)) << e.from;
}

// A name can be reused after a deletion, so a uid in a reference has to agree with the listed
// object's uid; where the reference gives no uid, the name is enough.
TEST(KubernetesRelationsTest, OwnerAndClaimReferencesKeepToTheirIncarnation) {
  // Each object tests one kind of reference: an owner uid that no longer fits, owners of a pod
  // without a namespace, a claim whose volume belongs to another claim, a claim whose volume was
  // not listed, and a claimRef that lacks its namespace.
  const std::vector<TaggedObject> objects{
      {ReplicaSet, object(R"({"metadata": {"name": "rs", "namespace": "a", "uid": "now"}})")},
      {Pod, object(R"({"metadata": {"name": "p", "namespace": "a", "ownerReferences": [
          {"kind": "ReplicaSet", "name": "rs", "uid": "before"}, {"kind": "Node", "name": "n1"}]}})")},
      {Pod, object(R"({"metadata": {"name": "bare", "ownerReferences": [{"kind": "ReplicaSet", "name": "rs"},
          {"kind": "Node", "name": "n2"}]}})")},
      {PersistentVolumeClaim,
       object(R"({"metadata": {"name": "c", "namespace": "a"}, "spec": {"volumeName": "taken"}})")},
      {PersistentVolume,
       object(R"({"metadata": {"name": "taken"}, "spec": {"claimRef": {"name": "other", "namespace": "a"}}})")},
      {PersistentVolumeClaim,
       object(R"({"metadata": {"name": "d", "namespace": "a"}, "spec": {"volumeName": "unlisted"}})")},
      {PersistentVolume, object(R"({"metadata": {"name": "half"}, "spec": {"claimRef": {"name": "x"}}})")},
  };
  const RelationGraph g = extract_relations({"p", "a", Pod, {}}, objects);
  // The reference says "before" and the listed ReplicaSet has uid "now", so the pod belonged to an
  // earlier object of the same name.
  EXPECT_FALSE(has_edge(g, id(ReplicaSet, "a", "rs"), id(Pod, "a", "p"), Owns));
  // A Node has no namespace, so the owner's id is built without the pod's "a".
  EXPECT_TRUE(has_edge(g, id(Node, "", "n1"), id(Pod, "a", "p"), Owns));
  EXPECT_TRUE(has_edge(g, id(Node, "", "n2"), id(Pod, "", "bare"), Owns));
  // The bare pod has no namespace to lend to its owner, and a ReplicaSet cannot exist without one,
  // so no node may be made up for it.
  EXPECT_FALSE(g.nodes.contains(id(ReplicaSet, "", "rs")));
  // The claim asks for "taken", but that volume's claimRef names "other". The volume's side
  // decides.
  EXPECT_FALSE(has_edge(g, id(PersistentVolumeClaim, "a", "c"), id(PersistentVolume, "", "taken"), Binds));
  // Nothing contradicts d's volumeName, since the volume was not listed. The edge stands and its
  // far end is an unread node.
  EXPECT_TRUE(has_edge(g, id(PersistentVolumeClaim, "a", "d"), id(PersistentVolume, "", "unlisted"), Binds));
  EXPECT_FALSE(g.nodes.at(id(PersistentVolume, "", "unlisted")).read);
  // The volume's claimRef alone is enough for an edge, even though the claim "other" is not among
  // the objects.
  EXPECT_TRUE(has_edge(g, id(PersistentVolumeClaim, "a", "other"), id(PersistentVolume, "", "taken"), Binds));
  for (const auto& [node_id, node] : g.nodes) EXPECT_NE(node.ref.name, "x") << "a claimRef without namespace";
}

// Follows the path a user would: what owns, runs, exposes and configures the focus is kept, while
// neighbours that merely share a Service or an owner with it are left out.
TEST(KubernetesRelationsTest, TheWalkKeepsWhatMattersToTheFocus) {
  const auto objects = shop();
  // The lists name only the telling nodes; a node in neither list is not checked.
  struct Case {
    ResourceRef focus;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const auto pod = id(Pod, "shop", "web-new-a");
  // For the Deployment, api-a stays hidden although the Service web selects it too, so reaching a
  // Service must not pull in its other pods. For the container app, the walk climbs pod, web-new
  // and web, but does not come down again to web-old. From the StorageClass it runs back through
  // volume, claim and pod up to the Deployment.
  const Case cases[] = {
      {{"web", "shop", Deployment, {}},
       {id(ReplicaSet, "shop", "web-old"), pod, id(Pod, "shop", "web-new-a", "app"), id(Node, "", "worker-1"),
        id(Namespace, "", "shop"), id(PersistentVolume, "", "pv-1"), id(StorageClass, "", "fast"),
        id(Service, "shop", "web"), id(Ingress, "shop", "front"), id(HorizontalPodAutoscaler, "shop", "web"),
        id(PodDisruptionBudget, "shop", "web"), id(Secret, "shop", "registry")},
       {id(Pod, "shop", "api-a"), id(Service, "shop", "headless")}},
      {{"web-new-a", "shop", Pod, "app"},
       {id(ReplicaSet, "shop", "web-new"), id(Deployment, "shop", "web"), id(Node, "", "worker-1"),
        id(EndpointSlice, "shop", "web-x1"), id(Ingress, "shop", "front"), id(PodDisruptionBudget, "shop", "web")},
       {id(Pod, "shop", "web-old-a"), id(Pod, "shop", "api-a"), id(ReplicaSet, "shop", "web-old")}},
      {{"worker-1", "", Node, {}}, {pod}, {id(Pod, "shop", "web-old-a")}},
      {{"fast", "", StorageClass, {}},
       {id(PersistentVolume, "", "pv-1"), id(PersistentVolumeClaim, "shop", "data"), pod,
        id(Deployment, "shop", "web")},
       {id(Pod, "shop", "api-a")}},
      {{"web-conf", "shop", ConfigMap, {}}, {pod, id(Pod, "shop", "web-new-a", "sidecar")}, {id(Pod, "shop", "api-a")}},
  };
  for (const auto& c : cases) {
    const RelationGraph g = build_relation_graph(c.focus, objects);
    for (const auto& want : c.shown) EXPECT_TRUE(g.nodes.contains(want)) << c.focus.name << " shows " << want;
    for (const auto& want : c.hidden) EXPECT_FALSE(g.nodes.contains(want)) << c.focus.name << " hides " << want;
    // These graphs are far too small to be cut, so a set flag would mean the walk miscounts.
    EXPECT_FALSE(g.limited);
    for (const auto& e : g.edges) EXPECT_TRUE(g.nodes.contains(e.from) && g.nodes.contains(e.to));
    // Built again from the same input, the same graph.
    const RelationGraph again = build_relation_graph(c.focus, objects);
    EXPECT_EQ(again.nodes, g.nodes);
    EXPECT_EQ(again.edges, g.edges);
  }
  // A focus that is not among the objects still gives a graph: the focus alone, marked as not
  // read.
  const RelationGraph alone = build_relation_graph({"ghost", "shop", Pod, {}}, {});
  EXPECT_EQ(alone.nodes.size(), 1U);
  EXPECT_FALSE(alone.nodes.begin()->second.read);
}

// Namespace, 400 ConfigMaps and one pod make 402 candidates, more than the cap allows.
TEST(KubernetesRelationsTest, ANamespaceFocusStopsAtTheNodeCap) {
  std::vector<TaggedObject> objects{{Namespace, object(R"({"metadata": {"name": "big"}})")}};
  for (int i = 0; i < 400; ++i)
    objects.emplace_back(ConfigMap, Json{{"metadata", {{"name", "cm-" + std::to_string(i)}, {"namespace", "big"}}}});
  // The pod comes last and refers to the last ConfigMap, so an edge between two late nodes is at
  // stake when the graph is cut.
  objects.emplace_back(
      Pod,
      object(
          R"({"metadata": {"name": "p", "namespace": "big"}, "spec": {"volumes": [{"configMap": {"name": "cm-399"}}]}})"));
  const RelationGraph g = build_relation_graph({"big", "", Namespace, {}}, objects);
  // The cap is met exactly, so the focus itself counts towards it.
  EXPECT_EQ(g.nodes.size(), kMaxRelationNodes);
  EXPECT_TRUE(g.limited);
  EXPECT_FALSE(g.edges.empty());
  // A node left out by the cap must take its edges with it.
  for (const auto& e : g.edges) EXPECT_TRUE(g.nodes.contains(e.from) && g.nodes.contains(e.to));
  // Keeps the Namespace and cm-0 to cm-98 and drops the pod: 100 candidates fit, so the flag must
  // stay clear.
  objects.resize(100);
  EXPECT_FALSE(build_relation_graph({"big", "", Namespace, {}}, objects).limited);
}

// The lists are compared as vectors, so their order is part of the expectation as well as their
// content.
TEST(KubernetesRelationsTest, ScopesListWhatEachKindShows) {
  const RelationGraph g = extract_relations({"web", "shop", Deployment, {}}, shop());
  const auto pod = id(Pod, "shop", "web-new-a");
  const auto up = [&](const std::string& of) { return scoped_neighbours(g, of, ScopeDirection::Upstream); };
  const auto down = [&](const std::string& of) { return scoped_neighbours(g, of, ScopeDirection::Downstream); };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(down(id(ReplicaSet, "shop", "web-new")), Ids{pod});
  EXPECT_EQ(up(id(ReplicaSet, "shop", "web-new")), Ids{id(Deployment, "shop", "web")});
  // The graph has edges into web from its Namespace and its autoscaler, yet neither counts as
  // upstream of a Deployment.
  EXPECT_EQ(up(id(Deployment, "shop", "web")), Ids{});
  // The pod's Node, Service and budget also point at it, but its upstream scope is the owner only.
  EXPECT_EQ(up(pod), Ids{id(ReplicaSet, "shop", "web-new")});
  EXPECT_EQ(down(pod), (Ids{id(Pod, "shop", "web-new-a", "app"), id(Pod, "shop", "web-new-a", "sidecar")}));
  EXPECT_EQ(up(id(Pod, "shop", "web-new-a", "app")), Ids{pod});
  EXPECT_EQ(down(id(Node, "", "worker-1")), Ids{pod});
  // web-old-a is listed because the Service's selector takes it, although the slice's reference to
  // it is stale.
  EXPECT_EQ(down(id(Service, "shop", "web")),
            (Ids{id(EndpointSlice, "shop", "web-x1"), id(Pod, "shop", "api-a"), pod, id(Pod, "shop", "web-old-a")}));
  // The sidecar mounts the ConfigMap too; the list names the pod once and not its container.
  EXPECT_EQ(up(id(ConfigMap, "shop", "web-conf")), Ids{pod});
  EXPECT_EQ(down(id(HorizontalPodAutoscaler, "shop", "web")), Ids{id(Deployment, "shop", "web")});
  // Only the front of the list is pinned, so objects added to shop() behind it do not disturb this
  // line.
  EXPECT_EQ(down(id(Namespace, "", "shop")).front(), id(HorizontalPodAutoscaler, "shop", "web"));
  // web-key is named only in the env of the container app, yet it counts among the pod's
  // references: what its containers use is gathered here.
  EXPECT_EQ(reference_targets(g, pod),
            (Ids{id(ConfigMap, "shop", "web-conf"), id(PersistentVolumeClaim, "shop", "data"),
                 id(Secret, "shop", "web-key"), id(ServiceAccount, "shop", "web-sa")}));
  // An id that is not in the graph gives empty lists and does not throw.
  EXPECT_EQ(up("k8s-resource:pods:shop/none"), Ids{});
  EXPECT_EQ(reference_targets(g, "k8s-resource:pods:shop/none"), Ids{});
}

}  // namespace
}  // namespace korvane::kubernetes
