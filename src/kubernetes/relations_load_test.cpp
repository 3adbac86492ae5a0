/*
 * Checks which listings each kind of resource leads to, and when the cache answers or misses. The
 * listing cases compare whole ListScope values, so a filter too many fails as surely as one too
 * few. The cache test passes its own time points and runs as one sequence on one cache, so the
 * order of its steps matters.
 */
#include "kubernetes/relations_load.h"
#include "kubernetes/testing/relation_cache_watch.h"

#include <gtest/gtest.h>

namespace korvane::kubernetes {
namespace {

using enum ResourceKind;

TEST(KubernetesRelationsLoadTest, ListingsFollowTheKindInView) {
  struct Case {
    ResourceRef ref;
    std::string_view own;
    std::vector<ListScope> want;
  };
  // The numeric label "n" is left out of the query, since only string values are taken. The claim
  // without a namespace leads to no listing, and the operator Gt drops even the usable app=db,
  // which leaves the StatefulSet's pods unfiltered.
  const Case cases[] = {
      {{"web", "prod", Deployment, {}}, R"({})", {{"c", "prod", std::nullopt, std::nullopt, ReplicaSet}}},
      {{"web", "prod", Service, {}},
       R"({"spec": {"selector": {"app": "web", "n": 1}}})",
       {{"c", "prod", "app=web", std::nullopt, Pod},
        {"c", "prod", "kubernetes.io/service-name=web", std::nullopt, EndpointSlice}}},
      {{"bare", "prod", Service, {}},
       R"({"spec": {}})",
       {{"c", "prod", "kubernetes.io/service-name=bare", std::nullopt, EndpointSlice}}},
      {{"worker-1", "", Node, {}}, R"({})", {{"c", std::nullopt, std::nullopt, "spec.nodeName=worker-1", Pod}}},
      {{"pv", "", PersistentVolume, {}}, R"({"spec": {"claimRef": {"name": "data"}}})", {}},
      {{"pv", "", PersistentVolume, {}},
       R"({"spec": {"claimRef": {"name": "data", "namespace": "shop"}}})",
       {{"c", "shop", std::nullopt, "metadata.name=data", PersistentVolumeClaim}}},
      {{"db", "prod", PodDisruptionBudget, {}}, R"({})", {}},
      {{"db", "prod", StatefulSet, {}},
       R"({"spec": {"selector": {"matchLabels": {"app": "db"}, "matchExpressions": [{"key": "tier", "operator": "In", "values": ["a", "b"]}, {"key": "old", "operator": "DoesNotExist"}]}}})",
       {{"c", "prod", "app=db,tier in (a,b),!old", std::nullopt, Pod}}},
      {{"db", "prod", StatefulSet, {}},
       R"({"spec": {"selector": {"matchLabels": {"app": "db"}, "matchExpressions": [{"key": "n", "operator": "Gt"}]}}})",
       {{"c", "prod", std::nullopt, std::nullopt, Pod}}},
      {{"web-0", "prod", Pod, {}}, R"({})", {}},
  };
  for (const auto& c : cases) {
    const Json own = Json::parse(c.own);
    EXPECT_EQ(relation_listings(c.ref, "c", &own), c.want) << c.ref.name << " " << c.own;
  }
  // The namespace comes from the resource's own name here, as its namespace_ is empty, and no
  // object is needed for that.
  const auto team = relation_listings({"team", "", Namespace, {}}, "c", nullptr);
  ASSERT_EQ(team.size(), 8U);
  for (const auto& scope : team) EXPECT_EQ(scope.namespace_, "team");
}

TEST(KubernetesRelationsLoadTest, TheCacheKeepsFourUnchangedResourcesForThirtySeconds) {
  using CacheClock = RelationCache::Clock;
  const CacheClock::time_point t0{};
  const auto web = [](std::string version) {
    return Json{{"metadata", {{"name", "web"}, {"namespace", "prod"}, {"uid", "u"}, {"resourceVersion", version}}}};
  };
  const ResourceRef ref{"web", "prod", Deployment, {}};
  const Json rs{{"metadata", {{"name", "web-1"}, {"namespace", "prod"}}}};
  RelationCache cache;
  cache.store(ref, {{Deployment, web("1")}, {ReplicaSet, rs}}, t0);
  const auto hit = cache.find(ref, web("1"), t0 + std::chrono::seconds(29));
  ASSERT_TRUE(hit);
  // Still two: the Deployment passed in took the place of the stored one, and was appended after
  // the ReplicaSet.
  EXPECT_EQ(hit->size(), 2U);
  EXPECT_EQ(hit->back().first, Deployment);
  EXPECT_FALSE(cache.find(ref, web("1"), t0 + std::chrono::seconds(30)));
  EXPECT_FALSE(cache.find(ref, web("2"), t0)) << "scaled since";
  // The object passed in still says "prod" and would match the stored one, so only the key can
  // cause this miss.
  EXPECT_FALSE(cache.find({"web", "other", Deployment, {}}, web("1"), t0));
  // Empty object lists are enough to take up places. These four make five entries with the
  // Deployment's, one over the limit.
  for (int i = 0; i < 4; ++i) cache.store({"n" + std::to_string(i), "prod", Pod, {}}, {}, t0);
  EXPECT_EQ(testing::size(cache), 4U);
  // No time has passed since the entry was stored and the version is the same, so the miss can
  // only come from its removal.
  EXPECT_FALSE(cache.find(ref, web("1"), t0)) << "the oldest went first";
}

}  // namespace
}  // namespace korvane::kubernetes
