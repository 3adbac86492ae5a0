/*
 * Checks the property rows by parsing small JSON objects, building their rows and comparing keys,
 * order and values. Two helpers reduce a row list to one value or to its sequence of keys. The
 * Pod, Node and Secret tests compare whole key lists, so a row added to or moved in those lists
 * shows up as a failure. A table covers single rows of other kinds, and the last test feeds
 * hand-made rows to the section filter.
 */
#include "kubernetes/properties.h"

#include <gtest/gtest.h>

#include "i18n/lookup.h"

namespace korvane::kubernetes {
namespace {

using K = ResourceKind;

// Returns the value of the first row with that key. nullopt means there is no such row, which the
// tests keep apart from a row whose value is empty.
std::optional<std::string> row(const std::vector<ResourceProperty>& rows, std::string_view key) {
  for (const auto& r : rows)
    if (r.label_key == key) return r.value;
  return std::nullopt;
}

std::vector<std::string> keys(const std::vector<ResourceProperty>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label_key);
  return out;
}

class KubernetesPropertiesTest : public ::testing::Test {
 protected:
  // Runs before each test, so the expected texts are compared under the same locale whatever was
  // set earlier.
  void SetUp() override { i18n::set_current_locale_value(i18n::Locale::En); }
};

// The input mixes complete and incomplete parts. Empty labels and limits must give no row,
// container side has no resources or ports and so adds no such lines, and the condition X is
// dropped for want of a status.
TEST_F(KubernetesPropertiesTest, PodRowsInOrder) {
  const auto rows = overview_properties(Json::parse(R"({
    "metadata": {"name": "web-0", "namespace": "prod", "creationTimestamp": "2024-05-01T10:00:00Z", "labels": {}},
    "spec": {"nodeName": "n1", "serviceAccountName": "web",
             "containers": [{"name": "app", "image": "nginx:1.25",
                             "resources": {"requests": {"cpu": "250m", "memory": "512Mi"}, "limits": {}},
                             "ports": [{"containerPort": 80}, {"containerPort": 53, "protocol": "UDP"}]},
                            {"name": "side", "image": "busybox"}]},
    "status": {"phase": "Running", "podIP": "10.0.0.7", "startTime": "2024-05-01T10:00:00Z",
               "containerStatuses": [{"ready": true, "restartCount": 1}, {"ready": false, "restartCount": 2}],
               "conditions": [{"type": "Ready", "status": "False", "message": "side not ready"}, {"type": "X"},
                              {"type": "Scheduled", "status": "True", "message": ""}]}
  })"),
                                        K::Pod);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"k8s.summary", "k8s.name", "k8s.namespace", "k8s.pod_ip", "k8s.node",
                                                  "k8s.created", "k8s.images", "k8s.service_account",
                                                  "k8s.ready_containers", "k8s.restarts", "k8s.resource_requests",
                                                  "k8s.ports", "k8s.phase", "k8s.started", "k8s.conditions"}));
  // One of two containers is ready, and the restart counts 1 and 2 add up to 3.
  EXPECT_EQ(row(rows, "k8s.summary"), "Running · 1/2 · ↻ 3 · n1");
  // 10:00 in UTC is shown as 18:00 at offset +08:00.
  EXPECT_EQ(row(rows, "k8s.created"), "2024-05-01 18:00:00 +08:00");
  EXPECT_EQ(row(rows, "k8s.images"), "app: nginx:1.25\nside: busybox");
  EXPECT_EQ(row(rows, "k8s.ready_containers"), "1/2");
  // 512Mi is half of 1024Mi, hence 0.50, while the cpu quantity keeps its own notation.
  EXPECT_EQ(row(rows, "k8s.resource_requests"), "app: cpu=250m, memory=0.50 G");
  EXPECT_EQ(row(rows, "k8s.ports"), "app: 80/TCP\napp: 53/UDP");
  // The Scheduled condition has an empty message, so no separator may follow it.
  EXPECT_EQ(row(rows, "k8s.conditions"), "Ready=False · side not ready\nScheduled=True");
}

// Each case builds the full overview of one object but compares a single key, so other rows in the
// result don't matter.
TEST_F(KubernetesPropertiesTest, KindRows) {
  struct Case {
    K kind;
    std::string_view json;
    std::string_view key;
    // nullopt demands that the row is absent; an empty string demands a row with an empty value.
    std::optional<std::string> want;
  };
  // Several cases pin down fallbacks. An empty strategy object hides the updateStrategy type, a
  // service port without targetPort gives no line, and an Ingress path left out becomes "/". The
  // CronJob image is found through the nested job template. An empty creationTimestamp gives an
  // empty row and the unparsable "soon" is shown unchanged. A Secret with data must not list its
  // keys.
  const Case cases[] = {
      {K::Pod, R"({"spec":{"containers":[{"name":"a"}]}})", "k8s.ready_containers", std::nullopt},
      {K::Deployment, R"({"spec":{"template":{"spec":{"serviceAccountName":"sa","containers":[{"name":"a"}]}}}})",
       "k8s.service_account", "sa"},
      {K::Deployment, R"({"spec":{"template":{"spec":{"containers":[{"name":"a"}]}}},"status":{}})",
       "k8s.ready_replicas", std::nullopt},
      {K::Deployment, R"({"spec":{"strategy":{}, "updateStrategy":{"type":"OnDelete"}}})", "k8s.update_strategy",
       std::nullopt},
      {K::StatefulSet, R"({"spec":{"updateStrategy":{"type":"OnDelete"}}})", "k8s.update_strategy", "OnDelete"},
      {K::DaemonSet, R"({"status":{"numberReady":2}})", "k8s.unavailable_replicas", std::nullopt},
      {K::Service, R"({"spec":{"ports":[{"port":443,"targetPort":"web","nodePort":30443},{"port":80}]}})", "k8s.ports",
       "443/TCP → web · NodePort 30443"},
      {K::Ingress,
       R"({"spec":{"rules":[{"host":"a.example","http":{"paths":[{"path":"/api","backend":{"service":{"name":"api","port":{"number":8080}}}},{"backend":{"service":{"name":"web","port":{"name":"http"}}}}]}}]}})",
       "k8s.routes", "a.example/api → api:8080\na.example/ → web:http"},
      {K::ConfigMap, R"({"data":{"a":"1","b":"2"},"binaryData":{"c":"eA=="}})", "k8s.config_keys", "a\nb\nc"},
      {K::Secret, R"({"kind":"Secret","metadata":{"name":"db"},"data":{"a":"eA=="}})", "k8s.config_keys", std::nullopt},
      {K::HorizontalPodAutoscaler, R"({"spec":{}})", "k8s.scale_target", "— / —"},
      {K::CronJob, R"({"spec":{"suspend":false}})", "k8s.suspended", "false"},
      {K::CronJob,
       R"({"spec":{"jobTemplate":{"spec":{"template":{"spec":{"containers":[{"name":"c","image":"i"}]}}}}}})",
       "k8s.images", "c: i"},
      {K::Service, R"({"spec":{"selector":{"app":"web"}}})", "k8s.images", std::nullopt},
      {K::Service, R"({"spec":{"selector":{"app":"web"}}})", "k8s.selector", "app=web"},
      // Labels and expressions together, as one query kubectl takes.
      {K::Deployment,
       R"({"spec":{"selector":{"matchLabels":{"app":"web","tier":"front"},
           "matchExpressions":[{"key":"env","operator":"In","values":["prod","stage"]},{"key":"canary","operator":"DoesNotExist"}]}}})",
       "k8s.selector", "app=web,tier=front,env in (prod,stage),!canary"},
      {K::Job, R"({"status":{"startTime":"2024-05-01T10:00:00Z"}})", "k8s.started", "2024-05-01 18:00:00 +08:00"},
      {K::Service, R"({"status":{"loadBalancer":{"ingress":[{"ip":"1.2.3.4"},{"hostname":"lb.example"},{}]}}})",
       "k8s.external_ip", "1.2.3.4, lb.example"},
      {K::Service, R"({"metadata":{"creationTimestamp":""}})", "k8s.created", ""},
      {K::Service, R"({"metadata":{"creationTimestamp":"soon"}})", "k8s.created", "soon"},
      {K::PersistentVolume, R"({"spec":{"capacity":{"storage":"5Gi"},"accessModes":["ReadWriteOnce","ReadOnlyMany"]}})",
       "k8s.access_modes", "ReadWriteOnce\nReadOnlyMany"},
  };
  // The JSON text is printed on failure because the loop would otherwise not show which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(row(overview_properties(Json::parse(c.json), c.kind), c.key), c.want) << c.json;
}

// Covers the rules that differ for a Node. The empty creationTimestamp gives no row, while the
// empty labels object does. The pod count is the number 110, not a string, so k8s.pod_capacity is
// absent.
TEST_F(KubernetesPropertiesTest, NodeRows) {
  const auto rows = overview_properties(Json::parse(R"({
    "metadata": {"name": "n1", "creationTimestamp": "", "labels": {}},
    "spec": {"taints": [{"key": "gpu", "value": "yes", "effect": "NoSchedule"}]},
    "status": {"capacity": {"cpu": "4", "memory": "16000000Ki"}, "allocatable": {"pods": 110},
               "conditions": [{"type": "Ready", "status": "True"}]}
  })"),
                                        K::Node);
  EXPECT_EQ(keys(rows),
            (std::vector<std::string>{"k8s.name", "k8s.cpu_capacity", "k8s.memory_capacity", "k8s.node_addresses",
                                      "k8s.labels", "k8s.node_conditions", "k8s.node_taints"}));
  // 16000000 Ki divided by 1048576 Ki per GiB is 15.2588, rounded to two decimals.
  EXPECT_EQ(row(rows, "k8s.memory_capacity"), "15.26 G");
  EXPECT_EQ(row(rows, "k8s.node_addresses"), "");
  // The trailing separator is expected, since node conditions keep it without a message.
  EXPECT_EQ(row(rows, "k8s.node_conditions"), "Ready=True · ");
  EXPECT_EQ(row(rows, "k8s.node_taints"), "gpu=yes:NoSchedule");
  // A JSON string in place of an object must not fail: the lookups find nothing and the row pushed
  // without a check remains.
  EXPECT_EQ(keys(overview_properties(Json("not an object"), K::Node)),
            (std::vector<std::string>{"k8s.node_addresses"}));
}

// Without a status the summary is a single dash, and no rows particular to the kind follow the
// namespace.
TEST_F(KubernetesPropertiesTest, SecretShowsOnlyItsMetadata) {
  const auto rows =
      overview_properties(Json::parse(R"({"kind":"Secret","metadata":{"name":"db","namespace":"prod"}})"), K::Secret);
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"k8s.summary", "k8s.name", "k8s.namespace"}));
  EXPECT_EQ(row(rows, "k8s.summary"), "—");
}

// The rows are out of rank order on purpose: k8s.phase stands before k8s.pod, and the summary
// comes first although it ranks last. With the eight extra rows and the conditions there are 15 in
// all.
TEST_F(KubernetesPropertiesTest, SectionsRankAndLimit) {
  std::vector<ResourceProperty> rows{{"k8s.summary", "s"}, {"k8s.name", "n"}, {"k8s.labels", "l"},
                                     {"k8s.phase", "p"},   {"k8s.pod", "x"},  {"k8s.created", "c"}};
  for (int i = 0; i < 8; ++i) rows.push_back({"k8s.extra" + std::to_string(i), ""});
  rows.push_back({"k8s.conditions", "c"});
  const auto key_short = overview_section_rows(rows, OverviewSection::KeyProperties, false);
  // Of the 15 rows, 3 are metadata and 2 are hidden, which leaves 10. k8s.pod has rank 0,
  // k8s.phase 2 and the extras 3, so the limit of 8 drops k8s.extra6 and k8s.extra7.
  EXPECT_EQ(keys(key_short), (std::vector<std::string>{"k8s.pod", "k8s.phase", "k8s.extra0", "k8s.extra1", "k8s.extra2",
                                                       "k8s.extra3", "k8s.extra4", "k8s.extra5"}));
  const auto key_all = overview_section_rows(rows, OverviewSection::KeyProperties, true);
  // 15 rows less the 3 metadata rows; neither the limit nor the hiding applies.
  EXPECT_EQ(key_all.size(), 12U);
  // The summary and the conditions share rank 9, so they keep their input order at the end.
  EXPECT_EQ(key_all[10].label_key, "k8s.summary");
  EXPECT_EQ(key_all[11].label_key, "k8s.conditions");
  // k8s.labels is hidden here and returns below at its place in the input, between name and
  // created, because this section isn't sorted.
  EXPECT_EQ(keys(overview_section_rows(rows, OverviewSection::Metadata, false)),
            (std::vector<std::string>{"k8s.name", "k8s.created"}));
  EXPECT_EQ(keys(overview_section_rows(rows, OverviewSection::Metadata, true)),
            (std::vector<std::string>{"k8s.name", "k8s.labels", "k8s.created"}));
}

}  // namespace
}  // namespace korvane::kubernetes
