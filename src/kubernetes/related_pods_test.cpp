/*
 * Checks pod matching and the choice of listings on hand-built JSON, with no cluster. One fixed
 * set of pods and one of ReplicaSets serve a table of cases, each giving a resource, the objects
 * read with it and the pods expected. The fixtures differ in uid, namespace, labels and owner, so
 * that a match made on too little evidence adds a wrong pod to some case. A second test covers the
 * selector text and the order of the listings.
 */
#include "kubernetes/related_pods.h"

#include <gtest/gtest.h>

namespace korvane::kubernetes {
namespace {

// Labels are always written, even when empty, while ownerReferences is left out when there are no
// owners, so both a missing and a filled owner list are exercised.
Json object(std::string_view kind, std::string_view name, std::string_view ns, std::string_view uid,
            Json owners = Json::array(), Json labels = Json::object()) {
  Json metadata{{"name", name}, {"namespace", ns}, {"uid", uid}, {"labels", std::move(labels)}};
  if (!owners.empty()) metadata["ownerReferences"] = std::move(owners);
  return Json{{"kind", kind}, {"metadata", std::move(metadata)}};
}

// Without a uid the reference names its owner by kind and name alone. The result is an array of
// one, ready to be used as ownerReferences.
Json owner(std::string_view kind, std::string_view name, std::optional<std::string_view> uid) {
  Json ref{{"apiVersion", kind == "ReplicaSet" || kind == "Deployment" || kind == "StatefulSet" ? "apps/v1" : "v1"},
           {"kind", kind},
           {"name", name}};
  if (uid) ref["uid"] = *uid;
  return Json::array({ref});
}

const Json kWebLabels{{"app", "web"}};

// One namespace: Deployment web with an old and a new ReplicaSet, a ReplicaSet of web with
// another uid (a web deleted and made again), Deployment api whose pod carries web's labels,
// a StatefulSet, and a pod of web-new in another namespace.
std::vector<Json> listed_pods() {
  // The order is deliberately not the expected one: api-1 stands third here but first in the
  // Service case, which therefore also checks the sorting.
  return {object("Pod", "web-new-2", "shop", "p2", owner("ReplicaSet", "web-new", "rs2"), kWebLabels),
          object("Pod", "web-old-1", "shop", "p1", owner("ReplicaSet", "web-old", std::nullopt), kWebLabels),
          object("Pod", "api-1", "shop", "p3", owner("ReplicaSet", "api-rs", "rs3"), kWebLabels),
          object("Pod", "ghost-1", "shop", "p4", owner("ReplicaSet", "web-ghost", "rs4"), kWebLabels),
          object("Pod", "db-0", "shop", "p5", owner("StatefulSet", "db", "s1"), Json{{"app", "db"}}),
          object("Pod", "web-new-9", "other", "p6", owner("ReplicaSet", "web-new", "rs2"), kWebLabels),
          object("Pod", "stray", "shop", "p7", Json::array(), Json{{"app", "db"}, {"tier", "x"}})};
}

// The Deployment under test has uid d1. web-old refers to d1 and web-new gives no uid, so both
// count as its own; web-ghost refers to d0 and api-rs to another name, so neither they nor their
// pods do.
std::vector<TaggedObject> replica_sets() {
  return {
      {ResourceKind::ReplicaSet, object("ReplicaSet", "web-old", "shop", "rs1", owner("Deployment", "web", "d1"))},
      {ResourceKind::ReplicaSet,
       object("ReplicaSet", "web-new", "shop", "rs2", owner("Deployment", "web", std::nullopt))},
      {ResourceKind::ReplicaSet, object("ReplicaSet", "api-rs", "shop", "rs3", owner("Deployment", "api", "d2"))},
      {ResourceKind::ReplicaSet, object("ReplicaSet", "web-ghost", "shop", "rs4", owner("Deployment", "web", "d0"))}};
}

// A failed result also gives an empty list, so success has to be asserted before the names are
// compared. The namespace is kept in the text to show a pod from the wrong one.
std::vector<std::string> names(const std::expected<std::vector<ResourceRow>, std::string>& rows) {
  std::vector<std::string> out;
  if (rows)
    for (const auto& row : *rows) out.push_back(row.namespace_ + "/" + row.name);
  return out;
}

TEST(KubernetesRelatedPods, EachKindRelatesItsOwnPods) {
  Json deployment = object("Deployment", "web", "shop", "d1");
  Json service = object("Service", "web", "shop", "sv");
  service["spec"]["selector"] = kWebLabels;
  Json budget = object("PodDisruptionBudget", "db", "shop", "b1");
  // The budget selects by expression rather than by a label map: app In [db] picks db-0 and also
  // stray, whose extra tier label does not matter.
  budget["spec"]["selector"] = Json::parse(R"({"matchExpressions":[{"key":"app","operator":"In","values":["db"]}]})");
  struct Case {
    const char* name;
    ResourceRef ref;
    std::vector<TaggedObject> objects;
    std::vector<std::string> want;
  };
  // The Deployment's own object comes along with the ReplicaSets, because without it
  // related_pods_of returns no rows at all.
  std::vector<TaggedObject> with_sets{{ResourceKind::Deployment, deployment}};
  for (auto& set : replica_sets()) with_sets.push_back(set);
  const Case cases[] = {
      // Both ReplicaSets, the one without a uid in its reference too; not api's pod with the same labels
      // nor the pod of a ReplicaSet owned by an older web.
      {"deployment", {"web", "shop", ResourceKind::Deployment, {}}, with_sets, {"shop/web-new-2", "shop/web-old-1"}},
      {"deployment alone", {"web", "shop", ResourceKind::Deployment, {}}, {{ResourceKind::Deployment, deployment}}, {}},
      {"service by labels, in its namespace",
       {"web", "shop", ResourceKind::Service, {}},
       {{ResourceKind::Service, service}},
       {"shop/api-1", "shop/ghost-1", "shop/web-new-2", "shop/web-old-1"}},
      {"budget's expressions",
       {"db", "shop", ResourceKind::PodDisruptionBudget, {}},
       {{ResourceKind::PodDisruptionBudget, budget}},
       {"shop/db-0", "shop/stray"}},
      {"statefulset owns, labels alone do not",
       {"db", "shop", ResourceKind::StatefulSet, {}},
       {{ResourceKind::StatefulSet, object("StatefulSet", "db", "shop", "s1")}},
       {"shop/db-0"}},
      {"own object gone", {"web", "shop", ResourceKind::Service, {}}, {}, {}},
  };
  for (const Case& c : cases) {
    const auto rows = related_pods_of(listed_pods(), c.objects, c.ref);
    // Stops the test on an error, since the names of a failed result would look like an expected
    // empty list.
    ASSERT_TRUE(rows) << c.name << ": " << rows.error();
    EXPECT_EQ(names(rows), c.want) << c.name;
  }
  // The objects here would give two pods, so getting "cut" back shows that the listing's error
  // wins over whatever else was read.
  EXPECT_EQ(
      related_pods_of(std::unexpected(std::string("cut")), with_sets, {"web", "shop", ResourceKind::Deployment, {}}),
      std::unexpected(std::string("cut")));
}

TEST(KubernetesRelatedPods, SelectorAndListings) {
  Json deployment = object("Deployment", "web", "shop", "d1");
  deployment["spec"]["selector"] = Json{{"matchLabels", kWebLabels}};
  EXPECT_EQ(related_pods_selector(deployment, ResourceKind::Deployment), "app=web");
  // A ConfigMap selects nothing; a Service's empty selector neither.
  EXPECT_EQ(related_pods_selector(deployment, ResourceKind::ConfigMap), std::nullopt);
  // This Service has no spec at all, so there is no selector to turn into a query.
  EXPECT_EQ(related_pods_selector(object("Service", "s", "shop", "u"), ResourceKind::Service), std::nullopt);

  const auto listings = related_pod_listings({"web", "shop", ResourceKind::Deployment, {}}, "prod", "app=web");
  ASSERT_EQ(listings.size(), 2U);
  // ReplicaSets come first and the pods second, both with the Deployment's selector; the Service
  // below needs the pod listing alone.
  EXPECT_EQ(listings[0], (ListScope{"prod", "shop", "app=web", std::nullopt, ResourceKind::ReplicaSet}));
  EXPECT_EQ(listings[1], (ListScope{"prod", "shop", "app=web", std::nullopt, ResourceKind::Pod}));
  EXPECT_EQ(related_pod_listings({"web", "shop", ResourceKind::Service, {}}, "prod", "app=web").size(), 1U);
}

}  // namespace
}  // namespace korvane::kubernetes
