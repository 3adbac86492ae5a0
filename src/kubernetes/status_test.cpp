/*
 * Checks how a resource's JSON turns into its status, its summary line and its container names.
 * Two tests run tables of cases, each a kind, a small JSON object and the expected result, while
 * the third asks several questions of a single pod. The objects hold little more than the fields
 * under test, so the tables also pin down what a missing field yields. The fixture sets the locale
 * first, since the expected strings are compared literally.
 */
#include "kubernetes/status.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::kubernetes {
namespace {

using K = ResourceKind;

// The leading `::` makes lookup start at the global scope, so this means GoogleTest's namespace
// even where korvane::kubernetes::testing is also declared.
class KubernetesStatusTest : public ::testing::Test {
 protected:
  // GoogleTest calls this before each test on a fresh fixture, so no test depends on the locale an
  // earlier one left behind.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// The cases fix which rule wins when several apply, so a reordering of the rules in
// resource_status shows up here.
TEST_F(KubernetesStatusTest, StatusAndTone) {
  struct Case {
    K kind;
    std::string_view json;
    // Empty means that the kind has no status, which differs from a status with empty text such as
    // the Neutral pod case.
    std::optional<RowStatus> want;
  };
  // A deletionTimestamp wins over everything, even when it is empty or the kind has no status of
  // its own. For a pod, a waiting reason replaces the phase, and an init container's reason comes
  // before an app container's. Ready containers are counted against the spec, so one ready of two
  // keeps a Running pod at Warning. A Deployment without replicas counts as wanting 1, giving 0/1,
  // while an explicit 0 gives a healthy 0/0. A Failed condition beats a Job's 1/1, and NotReady
  // beats SchedulingDisabled.
  const Case cases[] = {
      {K::Service, R"({"metadata":{"deletionTimestamp":"2024-01-01T00:00:00Z"}})", RowStatus{"Terminating", Warning}},
      {K::Service, R"({"spec":{"type":"ClusterIP"}})", std::nullopt},
      {K::Pod,
       R"({"status":{"phase":"Running","containerStatuses":[{"ready":true},{"ready":false,"state":{"waiting":{"reason":"CrashLoopBackOff"}}}]}})",
       RowStatus{"CrashLoopBackOff", Error}},
      {K::Pod,
       R"({"status":{"phase":"Pending","initContainerStatuses":[{"state":{"waiting":{"reason":"PodInitializing"}}}],"containerStatuses":[{"state":{"waiting":{"reason":"ErrImagePull"}}}]}})",
       RowStatus{"PodInitializing", Warning}},
      {K::Pod,
       R"({"spec":{"containers":[{},{}]},"status":{"phase":"Running","containerStatuses":[{"ready":true},{"ready":false}]}})",
       RowStatus{"Running", Warning}},
      {K::Pod, R"({"spec":{"containers":[{},{}]},"status":{"phase":"Running","containerStatuses":[{"ready":true}]}})",
       RowStatus{"Running", Warning}},
      {K::Pod, R"({"status":{"phase":"Running"}})", RowStatus{"Running", Warning}},
      {K::Pod, R"({"spec":{"containers":[{}]},"status":{"phase":"Running","containerStatuses":[{"ready":true}]}})",
       RowStatus{"Running", Healthy}},
      {K::Pod, R"({"status":{"containerStatuses":[{"state":{"waiting":{"reason":""}}}]}})", RowStatus{"", Neutral}},
      {K::Pod, R"({"metadata":{"deletionTimestamp":""},"status":{"phase":"Running"}})",
       RowStatus{"Terminating", Warning}},
      {K::Pod, R"({})", RowStatus{"Unknown", Neutral}},
      {K::Deployment, R"({"spec":{"replicas":0}})", RowStatus{"0/0", Healthy}},
      {K::Deployment, R"({})", RowStatus{"0/1", Warning}},
      {K::StatefulSet, R"({"spec":{"replicas":3},"status":{"readyReplicas":3}})", RowStatus{"3/3", Healthy}},
      {K::DaemonSet, R"({"status":{"numberReady":1,"desiredNumberScheduled":2}})", RowStatus{"1/2", Warning}},
      {K::Job,
       R"({"spec":{"completions":1},"status":{"succeeded":1,"conditions":[{"type":"Failed","status":"True"}]}})",
       RowStatus{"Failed", Error}},
      {K::Job, R"({"status":{"succeeded":1}})", RowStatus{"1/1", Healthy}},
      {K::PersistentVolumeClaim, R"({"status":{"phase":"Lost"}})", RowStatus{"Lost", Error}},
      {K::PersistentVolumeClaim, R"({})", RowStatus{"Unknown", Neutral}},
      {K::Node, R"({"spec":{"unschedulable":true},"status":{"conditions":[{"type":"Ready","status":"True"}]}})",
       RowStatus{"SchedulingDisabled", Warning}},
      {K::Node, R"({"spec":{"unschedulable":true},"status":{"conditions":[{"type":"Ready","status":"False"}]}})",
       RowStatus{"NotReady", Warning}},
      {K::Node, R"({"status":{"conditions":[{"type":"Ready","status":"True"}]}})", RowStatus{"Ready", Healthy}},
      {K::CronJob, R"({"spec":{"schedule":"* * * * *"}})", std::nullopt},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the streamed JSON tells which one
  // failed.
  for (const Case& c : cases) EXPECT_EQ(resource_status(Json::parse(c.json), c.kind), c.want) << c.json;
}

TEST_F(KubernetesStatusTest, SummaryLines) {
  struct Case {
    K kind;
    std::string_view json;
    std::string_view want;
  };
  // Restarts are summed over the containers, 2 + 1 = 3. A port without a number prints 0 and one
  // without a protocol prints TCP, but a Service with no ports ends in an empty field, not a dash.
  // Ingress rules without a host are skipped. Memory is scaled from Ki by 1024 twice: 16000000 /
  // 1048576 = 15.26. The node's address is its InternalIP, although the Hostname is listed first.
  const Case cases[] = {
      {K::Pod,
       R"({"spec":{"containers":[{},{}]},"status":{"phase":"Running","containerStatuses":[{"ready":true,"restartCount":2},{"ready":false,"restartCount":1}]}})",
       "Running · 1/2 · ↻ 3 · —"},
      {K::Service, R"({"spec":{"type":"ClusterIP","clusterIP":"10.0.0.1","ports":[{"port":80},{"protocol":"UDP"}]}})",
       "ClusterIP · 10.0.0.1 · 80/TCP, 0/UDP"},
      {K::Service, R"({"spec":{"type":"ClusterIP","clusterIP":"None"}})", "ClusterIP · None · "},
      {K::Ingress, R"({"spec":{"rules":[{"host":"a.example"},{},{"host":"b.example"}]}})", "a.example, b.example"},
      {K::Job, R"({"status":{"succeeded":1,"active":2}})", "1/1 · active 2 · failed 0"},
      {K::CronJob, R"({"spec":{"schedule":"0 * * * *","suspend":true}})", "0 * * * * · suspend true"},
      {K::PersistentVolumeClaim, R"({"status":{"phase":"Bound"}})", "Bound · — · —"},
      {K::Node,
       R"({"status":{"capacity":{"cpu":"4","memory":"16000000Ki"},"addresses":[{"type":"Hostname","address":"n1"},{"type":"InternalIP","address":"10.1.0.4"}]}})",
       "CPU 4 · 15.26 G · 10.1.0.4"},
      {K::Secret, R"({"kind":"Secret","metadata":{"name":"db"}})", "—"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary_line(Json::parse(c.json), c.kind), c.want) << c.json;
}

TEST_F(KubernetesStatusTest, ContainersByName) {
  const Json pod = Json::parse(
      R"({"spec":{"containers":[{"name":"app"},{"image":"x"}],"initContainers":[{"name":"init"}],"ephemeralContainers":[{"name":"debug"}]}})");
  // The container with only an image has no name and is left out, so an index into this list need
  // not match one into the spec.
  EXPECT_EQ(container_names(pod), (std::vector<std::string>{"app", "init", "debug"}));
  ASSERT_NE(find_container(pod, "init"), nullptr);
  // Names match by exact case.
  EXPECT_EQ(find_container(pod, "App"), nullptr);
}

}  // namespace
}  // namespace korvane::kubernetes
