// The Performance tab over a loopback sshd whose host runs Debian's kubectl against the
// fake API server's metrics and kubelet summary, with the clock and the wait between
// readings in the test's hands.
#include <gtest/gtest.h>

#include "kubernetes/testing/test_cluster.h"

#include <QLabel>
#include <QTabBar>

#include "kubernetes/testing/details_state.h"
#include "kubernetes/testing/metrics_timing.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;
using Json = testsupport::KubeApiServer::Json;
using Kind = app::KubernetesCommandKind;
using testing::state_of;

void add_node_and_pod(testsupport::KubeApiServer& api) {
  api.add(Json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1"},
    "status":{"capacity":{"cpu":"4","memory":"16Gi"},"conditions":[{"type":"Ready","status":"True"}]}})"));
  Json pod = api.dry_run({"run", "web", "--image=nginx:1.25", "-n", "prod"});
  pod["spec"]["containers"][0]["resources"] = {{"limits", {{"cpu", "500m"}, {"memory", "256Mi"}}}};
  api.add(pod);
  api.add(api.dry_run({"create", "deployment", "api", "--image=nginx", "-n", "prod"}));
  api.set_node_metrics("worker-1", {{"cpu", "1500m"}, {"memory", "8Gi"}});
  api.set_node_summary("worker-1", {{"usedBytes", 25000000000}, {"capacityBytes", 100000000000}});
  api.set_pod_metrics("prod", "web",
                      Json::array({{{"name", "web"}, {"usage", {{"cpu", "100m"}, {"memory", "64Mi"}}}}}));
}

// The steady clock and the timer of the view's readings, moved by the test.
struct Timing {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> waits;

  void attach(KubernetesDetails& details) {
    testing::set_metrics_timing(
        details, [this] { return now; },
        [this](std::chrono::milliseconds delay, std::function<void()> task) {
          waits.emplace_back(delay, std::move(task));
        });
  }
  // Lets the last wait pass as the timer would.
  void pass_wait() {
    ASSERT_FALSE(waits.empty());
    auto [delay, task] = std::move(waits.back());
    waits.pop_back();
    now += delay;
    task();
  }
};

void select(KubernetesDetails& details, DetailsTab tab) {
  details.apply_kubernetes_action({Kind::SelectDetailsTab, {}, static_cast<std::int64_t>(tab)});
}

bool reading_done(KubernetesDetails& details, const Timing& timing, std::size_t waits) {
  return QTest::qWaitFor([&] { return !state_of(details).metrics().loading && timing.waits.size() == waits; }, 30000);
}

QString text_of(KubernetesDetails& details, const char* id) {
  auto* label = details.findChild<QLabel*>(id);
  return label && label->isVisibleTo(&details) ? label->text() : QString();
}

std::size_t count(const testsupport::KubeApiServer& api, const std::string& prefix) {
  return api.requests_to(prefix).size();
}

TEST(KubernetesPerformanceUi, NodeReadsUsageEveryTenSecondsAndItsDiskEveryThirty) {
  Cluster cluster;
  add_node_and_pod(cluster.api);
  auto view = cluster.connect();
  KubernetesDetails details({"worker-1", "", ResourceKind::Node, std::nullopt}, "it's", sender_of(*view));
  Timing timing;
  timing.attach(details);
  details.show();
  ASSERT_TRUE(settled(details));
  select(details, DetailsTab::Performance);
  ASSERT_TRUE(reading_done(details, timing, 1));
  EXPECT_EQ(timing.waits.back().first, 10s);
  const auto& m = state_of(details).metrics();
  ASSERT_TRUE(m.usage) << m.usage_error.value_or("");
  EXPECT_EQ(*m.usage, (UsageSample{1.5, 8ull << 30, 4.0, 16ull << 30}));
  EXPECT_EQ(m.filesystem, (FilesystemUsage{25000000000, 100000000000}));
  EXPECT_EQ(text_of(details, "k8s-cpu-amount"), "1.500 / 4.000");
  EXPECT_EQ(text_of(details, "k8s-memory-amount"), "8.00 G / 16.00 G");
  EXPECT_EQ(text_of(details, "k8s-cpu-usage"), "37.5%");
  EXPECT_EQ(text_of(details, "k8s-disk-usage"), "25.0%");
  EXPECT_TRUE(details.findChild<QWidget*>("k8s-disk-amount"));
  EXPECT_FALSE(details.findChild<QLabel*>("k8s-metrics-error")->isVisibleTo(&details));

  const std::string usage_path = "GET /apis/metrics.k8s.io/v1beta1/nodes/worker-1";
  const std::string disk_path = "GET /api/v1/nodes/worker-1/proxy/stats/summary";
  // 10 s and 20 s after the first: usage alone; 30 s: the disk again.
  for (std::size_t reading = 2; reading <= 4; ++reading) {
    timing.pass_wait();
    ASSERT_TRUE(reading_done(details, timing, 1));
    EXPECT_EQ(count(cluster.api, usage_path), reading);
    EXPECT_EQ(count(cluster.api, disk_path), reading == 4 ? 2u : 1u) << reading;
  }
  // Another tab stops the poll: its pending wait leads nowhere.
  select(details, DetailsTab::Details);
  timing.pass_wait();
  // A while in which a reading, had the wait led to one, would reach the server.
  QTest::qWait(300);
  EXPECT_EQ(count(cluster.api, usage_path), 4u);
  EXPECT_TRUE(timing.waits.empty());
  Cluster::close(*view);
}

TEST(KubernetesPerformanceUi, ClusterWithoutMetricsShowsItsErrorAndTriesAgainAfterAMinute) {
  Cluster cluster;
  add_node_and_pod(cluster.api);
  cluster.api.set_metrics_served(false);
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  Timing timing;
  timing.attach(details);
  details.show();
  ASSERT_TRUE(settled(details));
  select(details, DetailsTab::Performance);
  ASSERT_TRUE(reading_done(details, timing, 1));
  EXPECT_EQ(timing.waits.back().first, 60s);
  const auto& m = state_of(details).metrics();
  EXPECT_FALSE(m.usage);
  ASSERT_TRUE(m.usage_error);
  EXPECT_NE(m.usage_error->find("the server is currently unable to handle the request"), std::string::npos);
  EXPECT_NE(m.usage_error->find("(exit 1)"), std::string::npos) << *m.usage_error;
  auto* notice = details.findChild<QLabel*>("k8s-metrics-error");
  EXPECT_TRUE(notice->isVisibleTo(&details));
  EXPECT_EQ(notice->toolTip().toStdString(), *m.usage_error);
  EXPECT_EQ(text_of(details, "k8s-cpu-amount"), "\u2014");
  EXPECT_FALSE(details.findChild<QWidget*>("k8s-disk"));

  // The metrics server comes up: the next reading clears the error and the pace is 10 s again.
  cluster.api.set_metrics_served(true);
  timing.pass_wait();
  ASSERT_TRUE(reading_done(details, timing, 1));
  EXPECT_EQ(timing.waits.back().first, 10s);
  ASSERT_TRUE(m.usage) << m.usage_error.value_or("");
  EXPECT_FALSE(m.usage_error);
  EXPECT_FALSE(notice->isVisibleTo(&details));
  EXPECT_EQ(text_of(details, "k8s-cpu-amount"), "0.100 / 0.500");
  EXPECT_EQ(text_of(details, "k8s-memory-amount"), "0.06 G / 0.25 G");
  EXPECT_EQ(text_of(details, "k8s-memory-usage"), "25.0%");
  Cluster::close(*view);
}

TEST(KubernetesPerformanceUi, RefreshIsIgnoredWhileReadingAndReadsAtOnceWhileWaiting) {
  Cluster cluster;
  add_node_and_pod(cluster.api);
  auto view = cluster.connect();
  KubernetesDetails details({"worker-1", "", ResourceKind::Node, std::nullopt}, "it's", sender_of(*view));
  Timing timing;
  timing.attach(details);
  details.show();
  ASSERT_TRUE(settled(details));
  const std::string usage_path = "GET /apis/metrics.k8s.io/v1beta1/nodes/worker-1";
  select(details, DetailsTab::Performance);
  ASSERT_TRUE(state_of(details).metrics().loading);
  details.apply_kubernetes_action({Kind::RefreshMetrics, {}, std::nullopt});
  ASSERT_TRUE(reading_done(details, timing, 1));
  EXPECT_EQ(count(cluster.api, usage_path), 1u);
  // Waiting: a refresh reads at once, the disk too, and the old wait is spent.
  details.apply_kubernetes_action({Kind::RefreshMetrics, {}, std::nullopt});
  ASSERT_TRUE(reading_done(details, timing, 2));
  EXPECT_EQ(count(cluster.api, usage_path), 2u);
  EXPECT_EQ(count(cluster.api, "GET /api/v1/nodes/worker-1/proxy/stats/summary"), 2u);
  auto stale = std::move(timing.waits.front().second);
  timing.waits.erase(timing.waits.begin());
  stale();
  // A while in which a reading, had the stale wait led to one, would reach the server.
  QTest::qWait(300);
  EXPECT_EQ(count(cluster.api, usage_path), 2u);
  Cluster::close(*view);
}

TEST(KubernetesPerformanceUi, AnAnswerAfterLeavingTheTabIsDropped) {
  Cluster cluster;
  add_node_and_pod(cluster.api);
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  Timing timing;
  timing.attach(details);
  details.show();
  ASSERT_TRUE(settled(details));
  cluster.api.set_delay(800ms);
  select(details, DetailsTab::Performance);
  select(details, DetailsTab::Commands);
  EXPECT_FALSE(state_of(details).metrics().loading);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count(cluster.api, "GET /apis/metrics.k8s.io/") == 1; }, 30000));
  QTest::qWait(2500);  // a while in which a reading, were the tab still polled, would come
  EXPECT_FALSE(state_of(details).metrics().usage);
  EXPECT_TRUE(timing.waits.empty());
  cluster.api.set_delay(0ms);
  select(details, DetailsTab::Performance);
  ASSERT_TRUE(reading_done(details, timing, 1));
  EXPECT_TRUE(state_of(details).metrics().usage);
  Cluster::close(*view);
}

TEST(KubernetesPerformanceUi, OnlyPodsAndNodesOfferTheTab) {
  Cluster cluster;
  add_node_and_pod(cluster.api);
  auto view = cluster.connect();
  const auto has_tab = [](KubernetesDetails& details) {
    auto* tabs = details.findChild<QTabBar*>("k8s-detail-tabs");
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->tabText(i) == "Performance") return true;
    return false;
  };
  KubernetesDetails deployment({"api", "prod", ResourceKind::Deployment, std::nullopt}, "it's", sender_of(*view));
  ASSERT_TRUE(settled(deployment));
  EXPECT_FALSE(has_tab(deployment));
  select(deployment, DetailsTab::Performance);
  EXPECT_EQ(state_of(deployment).active_tab(), DetailsTab::Details);
  KubernetesDetails node({"worker-1", "", ResourceKind::Node, std::nullopt}, "it's", sender_of(*view));
  ASSERT_TRUE(settled(node));
  EXPECT_TRUE(has_tab(node));
  // From a Pod's Performance tab to a Deployment: back on Details, nothing read for it.
  KubernetesDetails pod({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  Timing timing;
  timing.attach(pod);
  ASSERT_TRUE(settled(pod));
  EXPECT_TRUE(has_tab(pod));
  select(pod, DetailsTab::Performance);
  ASSERT_TRUE(reading_done(pod, timing, 1));
  cluster.api.clear_requests();
  pod.open_related({"api", "prod", ResourceKind::Deployment, std::nullopt});
  ASSERT_TRUE(settled(pod));
  EXPECT_EQ(state_of(pod).active_tab(), DetailsTab::Details);
  EXPECT_FALSE(state_of(pod).metrics().usage);
  timing.pass_wait();
  QTest::qWait(300);  // a while in which a reading, had the wait led to one, would reach the server
  EXPECT_EQ(count(cluster.api, "GET /apis/metrics.k8s.io/"), 0u);
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
