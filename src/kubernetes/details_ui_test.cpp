// The details view over a loopback sshd whose host runs Debian's kubectl against the fake
// API server, its actions handed back as the panel does.
#include <gtest/gtest.h>

#include "kubernetes/testing/test_cluster.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>

#include "app/actions/action_binding.h"
#include "kubernetes/details.h"
#include "kubernetes/relation_view.h"
#include "kubernetes/testing/details_state.h"
#include "shared/button.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "shared/check.h"
#include "shared/code_editor.h"
#include "shared/kit_style.h"
#include "kubernetes/testing/relation_view_watch.h"
#include "shared/testing/button_watch.h"

namespace korvane::kubernetes {
namespace {

using namespace std::chrono_literals;
using Json = testsupport::KubeApiServer::Json;
using testing::state_of;

// Looks a row up by its label key and gives the first match. A missing row comes back as nullopt,
// so comparing it with an expected string fails the test instead of crashing it.
std::optional<std::string> row(const KubernetesDetails& details, std::string_view key) {
  for (const auto& r : state_of(details).overview_rows())
    if (r.label_key == key) return r.value;
  return std::nullopt;
}

// Reads the labels in the strip's own order, so a comparison with a list checks the order as well
// as the set of tabs. The strip is used without a null check: the view has to have built it
// already.
QStringList tab_texts(KubernetesDetails& details) {
  QStringList out;
  auto* tabs = details.findChild<QTabBar*>("k8s-detail-tabs");
  for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
  return out;
}

// Fills the fake server with one object of each kind the tests open: a pod on worker-1, a
// Deployment, that Node and a Secret. The statuses are written by hand, and the expected texts in
// the tests follow from these numbers, so a change here means a change there.
void add_objects(testsupport::KubeApiServer& api) {
  Json pod = api.dry_run({"run", "web", "--image=nginx:1.25", "-n", "prod"});
  pod["spec"]["nodeName"] = "worker-1";
  // One container, ready and restarted twice, on the node set above: the summary row then reads
  // "Running · 1/1 · ↻ 2 · worker-1".
  pod["status"] = {{"phase", "Running"},
                   {"podIP", "10.0.0.7"},
                   {"containerStatuses", Json::array({{{"name", "web"}, {"ready", true}, {"restartCount", 2}}})}};
  api.add(pod);
  Json deployment = api.dry_run({"create", "deployment", "api", "--image=nginx", "--replicas=3", "-n", "prod"});
  // One ready replica against the three asked for gives the status "1/3" and the warning tone.
  deployment["status"] = {{"readyReplicas", 1}};
  api.add(deployment);
  // The memory is chosen to need rounding: 16000000Ki divided by 1024 twice is 15.2588, which the
  // overview shows as "15.26 G", while the YAML keeps the quantity as written.
  api.add(Json::parse(R"({"apiVersion":"v1","kind":"Node","metadata":{"name":"worker-1","labels":{"zone":"a"}},
    "status":{"capacity":{"cpu":"4","memory":"16000000Ki"},"conditions":[{"type":"Ready","status":"True"}],
              "addresses":[{"type":"InternalIP","address":"10.1.0.4"}],"nodeInfo":{"kubeletVersion":"v1.20.0"}}})"));
  Json secret = api.dry_run({"create", "secret", "generic", "db", "--from-literal=password=s3cret", "-n", "prod"});
  // The first annotation carries a second copy of the Secret's data, so leaving out the data field
  // alone would not keep the value from the view. The team annotation is an ordinary one that has
  // to survive.
  secret["metadata"]["annotations"] = {
      {"kubectl.kubernetes.io/last-applied-configuration", R"({"data":{"password":"czNjcmV0"}})"}, {"team", "data"}};
  api.add(secret);
}

// Opens one object of each kind in turn and checks what a finished load shows: status badge, one
// telling overview row, YAML, and the tabs and commands that depend on the kind. A last part loads
// the Secret once more to look through its JSON for values that must not be there.
TEST(KubernetesDetailsUi, OpensEachKindWithItsOverviewCommandsAndYaml) {
  Cluster cluster;
  add_objects(cluster.api);
  auto view = cluster.connect();
  // What one object should show. The key and value name a single overview row, yaml_part is a
  // piece of text that has to occur in the YAML, and a null tone means that no badge is looked at.
  struct Case {
    ResourceRef ref;
    std::string status;
    std::string_view key;
    std::string value;
    std::string yaml_part;
    const char* tone;  // the status badge's colour
    bool dark;
  };
  const Case cases[] = {
      {{"web", "prod", ResourceKind::Pod, std::nullopt},
       "Running",
       "k8s.summary",
       "Running · 1/1 · ↻ 2 · worker-1",
       "- image: nginx:1.25\n",
       "success",
       false},
      {{"api", "prod", ResourceKind::Deployment, std::nullopt},
       "1/3",
       "k8s.desired_replicas",
       "3",
       "replicas: 3\n",
       "warning",
       true},
      {{"worker-1", "", ResourceKind::Node, std::nullopt},
       "Ready",
       "k8s.memory_capacity",
       "15.26 G",
       "    memory: 16000000Ki\n",
       "success",
       true},
      {{"db", "prod", ResourceKind::Secret, std::nullopt},
       "",
       "k8s.name",
       "db",
       "kind: Secret\nmetadata:\n",
       nullptr,
       false},
  };
  shared::testing::ThemeForATest theme;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref.name);
    theme.use(c.dark);
    // Cleared for each case, so that after the loop the record holds the requests of the last one,
    // the Secret, and its reads can be counted.
    cluster.api.clear_requests();
    // The apostrophe in the second argument would end a quoted shell string early if it reached a
    // command line unescaped, so a successful load also covers that.
    KubernetesDetails details(c.ref, "it's", sender_of(*view));
    details.resize(900, 700);
    details.show();
    // A settled view has ended its load, well or badly: the missing pod in a later test settles
    // too. The error is therefore checked on its own before the object's values are read.
    ASSERT_TRUE(settled(details));
    ASSERT_FALSE(state_of(details).load_error()) << *state_of(details).load_error();
    // An absent status is read as an empty string, which is what the Secret's case expects.
    EXPECT_EQ(state_of(details).status() ? state_of(details).status()->text : "", c.status);
    // The status badge wears its tone as a tint: text in the colour, fill and border of it.
    if (c.tone) {
      auto* badge = details.findChild<QWidget*>("k8s-detail-status");
      // Laid out again for its text once the events have run.
      ASSERT_TRUE(shared::testing::wait_for([&] { return badge->size() == badge->sizeHint(); }, 5000));
      // tint_fault answers with a description of what is wrong, so an empty string is the pass;
      // the tone and theme are added to tell the cases apart on failure.
      EXPECT_EQ(shared::testing::tint_fault(badge, shared::tone_color(c.tone)), "")
          << c.tone << (c.dark ? " dark" : " light");
    }
    EXPECT_EQ(row(details, c.key), c.value);
    EXPECT_NE(state_of(details).yaml_text().find(c.yaml_part), std::string::npos) << state_of(details).yaml_text();
    // managedFields is the API server's own record of who set which field; it is long and has to
    // stay out of the text.
    EXPECT_EQ(state_of(details).yaml_text().find("managedFields"), std::string::npos);
    const bool pod = c.ref.kind == ResourceKind::Pod;
    QStringList want_tabs{"Details", "Logs", "Commands", "Relationships", "YAML"};
    // Performance comes last and only for a pod or a node; the Deployment and the Secret end at
    // YAML.
    if (pod || c.ref.kind == ResourceKind::Node) want_tabs << "Performance";
    EXPECT_EQ(tab_texts(details), want_tabs);

    // Commands, then YAML with the object's text (the tab strip's own clicks go through the
    // panel and the workspace: workspace_tool_dialogs_test).
    const auto select = [&](DetailsTab tab) {
      // The tab travels as a plain number in the action, so the enum's values are part of what the
      // sender and the view agree on.
      details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(tab)});
    };
    select(DetailsTab::Commands);
    ASSERT_EQ(state_of(details).active_tab(), DetailsTab::Commands);
    EXPECT_NE(details.findChild<QWidget*>("k8s-command:k8s.command.describe"), nullptr);
    // Compared as two booleans so that both directions are checked: the logs command has to be
    // there for the pod and has to be missing for the other three kinds.
    EXPECT_EQ(details.findChild<QWidget*>("k8s-command:k8s.command.logs") != nullptr, c.ref.kind == ResourceKind::Pod);
    select(DetailsTab::Relationships);
    ASSERT_EQ(state_of(details).active_tab(), DetailsTab::Relationships);
    select(DetailsTab::Yaml);
    ASSERT_EQ(state_of(details).active_tab(), DetailsTab::Yaml);
    EXPECT_EQ(details.findChild<shared::CodeEditor*>("k8s-yaml-editor")->text().toStdString(),
              state_of(details).yaml_text());
  }
  // The Secret was asked for by its metadata; its data and the last-applied copy never came back.
  const auto secret_reads = cluster.api.requests_to("GET /api/v1/namespaces/prod/secrets/db");
  // One request for the whole visit: showing the Commands, Relationships and YAML tabs must not
  // fetch the Secret again.
  EXPECT_EQ(secret_reads.size(), 1U);
  // The views of the loop ended with their cases, so the Secret is loaded anew to get at its JSON.
  KubernetesDetails secret({"db", "prod", ResourceKind::Secret, std::nullopt}, "it's", sender_of(*view));
  ASSERT_TRUE(settled(secret));
  const std::string loaded = state_of(secret).resource_json()->dump();
  // This is the password as the API encodes it. The same text stands in the data and in the
  // annotation's copy, so one search covers both ways in.
  EXPECT_EQ(loaded.find("czNjcmV0"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("last-applied"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find(R"("team":"data")"), std::string::npos) << loaded;
  Cluster::close(*view);
}

// Every relationship card holds its two lines, the kind over the name, inside its border; a
// long name is cut to one line rather than running over it.
TEST(KubernetesDetailsUi, RelationshipCardsHoldTheirTwoLines) {
  Cluster cluster;
  // Long enough that a card has to shorten it; the ReplicaSet below adds thirty more characters to
  // the same name.
  const std::string name = "checkout-frontend-payments-gateway";
  cluster.api.add(cluster.api.dry_run({"create", "deployment", name, "--image=nginx", "-n", "prod"}));
  // Read back from the server because the owner reference needs the uid the stored object has:
  // Kubernetes ties a child to its owner by uid, not by name alone.
  const Json stored = cluster.api.object("apps/v1", "deployments", "prod", name);
  Json rs = Json::parse(R"({"apiVersion": "apps/v1", "kind": "ReplicaSet", "metadata": {"namespace": "prod"}})");
  rs["metadata"]["name"] = name + "-7d9f8b6c5d-with-a-long-suffix";
  rs["metadata"]["ownerReferences"] = Json::array({Json{{"apiVersion", "apps/v1"},
                                                        {"kind", "Deployment"},
                                                        {"name", name},
                                                        {"uid", stored["metadata"]["uid"]},
                                                        {"controller", true}}});
  cluster.api.add(rs);
  auto view = cluster.connect();
  KubernetesDetails details({name, "prod", ResourceKind::Deployment, std::nullopt}, "it's", sender_of(*view));
  details.resize(900, 700);
  details.show();
  ASSERT_TRUE(settled(details));
  details.apply_kubernetes_action(
      {app::KubernetesCommandKind::SelectDetailsTab, {}, static_cast<std::int64_t>(DetailsTab::Relationships)});
  // Three reads have to end before measuring: the relations, the object and the related pods.
  // apply_related_pods finishes with a render, so cards looked at earlier might still be laid out
  // again.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return testing::loaded(details.relations()) && !state_of(details).loading() &&
               !state_of(details).related_pods_loading();
      },
      30000));
  // Lets layout requests that are still queued take effect, so the sizes below are the final ones.
  QApplication::processEvents();
  const auto cards = details.findChildren<QPushButton*>(QRegularExpression("^k8s-graph-node:"));
  // The Deployment and its ReplicaSet give at least two cards. Without this check an empty list
  // would skip the loop and pass.
  ASSERT_GE(cards.size(), 2);
  for (QPushButton* card : cards) {
    SCOPED_TRACE(card->objectName().toStdString());
    ASSERT_TRUE(card->isVisible());
    QStyleOptionButton option;
    // Sets up by hand the option the button would paint with, so the style can tell how much room
    // its border and padding leave. The card's outer size alone would hide a text that runs over
    // the border.
    option.initFrom(card);
    option.text = card->text();
    option.icon = card->icon();
    option.iconSize = card->iconSize();
    const QRect room = card->style()->subElementRect(QStyle::SE_PushButtonContents, &option, card);
    const QStringList lines = card->text().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QFontMetrics metrics(card->font());
    EXPECT_LE(2 * metrics.height(), room.height()) << "both lines in the card's height";
    // The icon stands in the same room as the text, so its width is added to each line: a line of
    // 200 pixels beside an icon of 16 needs 216.
    for (const QString& line : lines)
      EXPECT_LE(metrics.horizontalAdvance(line) + card->iconSize().width(), room.width()) << line.toStdString();
    // The card lies within the tab, not beyond its right edge.
    EXPECT_LE(card->mapTo(&details, card->rect().topRight()).x(), details.width()) << "inside the tab";
  }
  Cluster::close(*view);
}

// Answers that arrive late must not replace what is on show. Each load gets a higher generation
// and its answer counts only while that number is current; the server's delay leaves time to go
// Back or refresh before an answer comes.
TEST(KubernetesDetailsUi, DropsLoadsOvertakenByRefreshOrBack) {
  Cluster cluster;
  add_objects(cluster.api);
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view),
                            RowStatus{"Running", 0});
  details.show();
  EXPECT_TRUE(state_of(details).loading());
  EXPECT_EQ(state_of(details).status()->text, "Running");  // the row's, until the object is read
  ASSERT_TRUE(settled(details));
  // Nothing has been opened from this view yet, so there is no step to go back to.
  EXPECT_FALSE(details.findChild<QWidget*>("k8s-detail-back")->isVisible());

  // A slow server: a related object opened, then Back before it answers.
  cluster.api.set_delay(400ms);
  details.open_related({"api", "prod", ResourceKind::Deployment, std::nullopt});
  EXPECT_TRUE(details.findChild<QWidget*>("k8s-detail-back")->isVisible());
  // The pod's rows have to go at once; left standing, they would be read as the Deployment's until
  // its answer came.
  EXPECT_TRUE(state_of(details).overview_rows().empty());
  details.apply_kubernetes_action({app::KubernetesCommandKind::Back, {}, std::nullopt});
  EXPECT_EQ(state_of(details).resource().name, "web");
  // Back takes the step off the stack rather than adding one, so the depth is zero again and the
  // button hides.
  EXPECT_EQ(state_of(details).back_depth(), 0U);
  ASSERT_TRUE(settled(details));
  QTest::qWait(600);  // the Deployment's answer has come and gone
  // Had the overtaken answer been applied, the name here would be "api". The wait of 600 ms
  // outlasts the server's 400 ms delay, so this is not checked too early.
  EXPECT_EQ(state_of(details).resource_json()->at("metadata").at("name"), "web");
  EXPECT_EQ(row(details, "k8s.name"), "web");
  EXPECT_FALSE(details.findChild<QWidget*>("k8s-detail-back")->isVisible());

  // Refresh twice: only the newest answer applies; a failed one keeps the object beside its error.
  details.apply_kubernetes_action({app::KubernetesCommandKind::RefreshDetails, {}, std::nullopt});
  const auto first = state_of(details).load_generation();
  details.apply_kubernetes_action({app::KubernetesCommandKind::RefreshDetails, {}, std::nullopt});
  // The second refresh raises the number while the first is still waiting, which is what makes the
  // first answer out of date.
  EXPECT_GT(state_of(details).load_generation(), first);
  ASSERT_TRUE(settled(details));
  EXPECT_FALSE(state_of(details).load_error());
  cluster.api.set_delay(0ms);
  // The server has no such pod, so kubectl exits with 1, and the view's error has to end with that
  // code.
  details.open_related({"gone", "prod", ResourceKind::Pod, std::nullopt});
  ASSERT_TRUE(settled(details));
  ASSERT_TRUE(state_of(details).load_error());
  EXPECT_TRUE(state_of(details).load_error()->ends_with("(exit 1)")) << *state_of(details).load_error();
  // The failure belongs to another object than the one shown before, so the earlier pod's JSON
  // must not remain under the new name.
  EXPECT_FALSE(state_of(details).resource_json());
  EXPECT_TRUE(details.findChild<QLabel*>("k8s-detail-error")->isVisible());
  Cluster::close(*view);
}

// Read logs and the relationships' Refresh turn their loader and take no click while their
// read runs, and come back once it has ended.
TEST(KubernetesDetailsUi, ReadLogsAndRelationsRefreshShowTheirReadRunning) {
  Cluster cluster;
  add_objects(cluster.api);
  cluster.api.set_pod_log("prod", "web", "2024-05-01T10:00:00Z GET /health 200\n");
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  details.resize(900, 700);
  details.show();
  ASSERT_TRUE(settled(details));
  // Answers held back long enough to be seen running.
  cluster.api.set_delay(1500ms);
  // Showing the Logs tab is enough to start a read; no button is pressed. The 1.5 s delay then
  // keeps that read running while the button is looked at.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(DetailsTab::Logs)});
  auto* read = details.findChild<shared::Button*>("k8s-read-logs");
  ASSERT_TRUE(state_of(details).log_reading());
  EXPECT_TRUE(shared::testing::loading(*read));
  EXPECT_FALSE(read->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_of(details).log_reading(); }, 30000));
  EXPECT_FALSE(shared::testing::loading(*read));
  EXPECT_TRUE(read->isEnabled());
  // The same checks for a read that is asked for outright: the button has to look the same
  // whichever way the read began.
  details.apply_kubernetes_action({app::KubernetesCommandKind::ReadLogs, {}, std::nullopt});
  ASSERT_TRUE(state_of(details).log_reading());
  EXPECT_TRUE(shared::testing::loading(*read));
  EXPECT_FALSE(read->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_of(details).log_reading(); }, 30000));

  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(DetailsTab::Relationships)});
  // Looked up anew at each use, unlike the log button above, so no pointer is kept to a button
  // that the relationships view may have replaced once its read ended.
  const auto refresh = [&] { return details.findChild<shared::Button*>("k8s-relation-refresh"); };
  // The first visit to the tab starts its read by itself, and the server is still slow, so it is
  // caught under way.
  ASSERT_TRUE(testing::loading(details.relations()));
  ASSERT_NE(refresh(), nullptr);
  EXPECT_TRUE(shared::testing::loading(*refresh()));
  EXPECT_FALSE(refresh()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::loaded(details.relations()); }, 30000));
  ASSERT_NE(refresh(), nullptr);
  EXPECT_FALSE(shared::testing::loading(*refresh()));
  EXPECT_TRUE(refresh()->isEnabled());
  cluster.api.set_delay(0ms);
  Cluster::close(*view);
}

// Takes one pod's logs through a whole visit, in an order that matters: the first read and its
// options, the search, live reading, the previous container and a log too big for the window.
// Later steps count on the lines and requests the earlier ones left behind.
TEST(KubernetesDetailsUi, LogsReadGoLiveSearchAndStayInTheirWindow) {
  Cluster cluster;
  add_objects(cluster.api);
  cluster.api.set_pod_log("prod", "web",
                          "2024-05-01T10:00:00Z GET /health 200\n2024-05-01T10:00:01.500Z ERROR disk full\n");
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  details.resize(900, 700);
  details.show();
  ASSERT_TRUE(settled(details));
  EXPECT_EQ(tab_texts(details), (QStringList{"Details", "Logs", "Commands", "Relationships", "YAML", "Performance"}));
  EXPECT_EQ(state_of(details).log_container(), "web");

  // From here on the log requests are counted, first to exactly one and later to at least four, so
  // those made while the view opened are dropped.
  cluster.api.clear_requests();
  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(DetailsTab::Logs)});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !state_of(details).log_reading() && state_of(details).log_total_lines() == 2; }, 30000));
  const auto reads = cluster.api.requests_to("GET /api/v1/namespaces/prod/pods/web/log?");
  ASSERT_EQ(reads.size(), 1U);
  // The options of a read with nothing chosen: the pod's one container, a tail of 1000 lines,
  // timestamps, and a limit of 524288 bytes, which is 512 times 1024.
  for (const char* option : {"container=web", "tailLines=1000", "timestamps=true", "limitBytes=524288"})
    EXPECT_NE(reads[0].find(option), std::string::npos) << reads[0];
  auto* list = details.findChild<QListView*>("k8s-log-lines");
  ASSERT_EQ(list->model()->rowCount(), 2);
  // The list shows times eight hours ahead of the log's UTC: 10:00:01.500Z becomes
  // 18:00:01.500+08:00, milliseconds kept.
  EXPECT_EQ(list->model()->index(1, 0).data().toString(), "2024-05-01T18:00:01.500+08:00 ERROR disk full");

  // Search as typed: plain, then a regex, then one the engine refuses.
  auto* search = details.findChild<QLineEdit*>("k8s-log-search");
  // "+08:00 GET" occurs only in the text as shown, since the log itself has "Z GET". The search
  // therefore runs over the shown form, while the filtered text it gives keeps the log's own UTC
  // time.
  QTest::keyClicks(search, "+08:00 GET");
  EXPECT_EQ(state_of(details).log_matches().filtered_text, "2024-05-01T10:00:00Z GET /health 200");
  EXPECT_EQ(details.findChild<QLabel*>("k8s-log-count")->text(), "1 / 2 lines match");
  // As plain text this occurs in neither line. Read as a regex without regard to case it finds
  // "health" in the first and "ERROR" in the second, hence two matches.
  search->setText("(?i)error|health");
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLogRegex, {}, 1});
  EXPECT_EQ(state_of(details).log_matches().lines.size(), 2U);
  // An unclosed group is no valid regex. The view then says so and shows no lines, rather than
  // leaving the last matches under a pattern they do not belong to.
  search->setText("(");
  ASSERT_TRUE(state_of(details).log_search_error());
  EXPECT_TRUE(details.findChild<QLabel*>("k8s-regex-error")->isVisibleTo(&details));
  EXPECT_EQ(list->model()->rowCount(), 0);
  // With a pattern left in place, the filtered text read further down would hold its matches alone
  // and not the whole window.
  search->clear();

  // Live: the next read comes 2 s after the last result, and brings the new line.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLiveLogs, {}, 1});
  cluster.api.set_pod_log("prod", "web", "2024-05-01T10:00:00Z a\n2024-05-01T10:00:01Z b\n2024-05-01T10:00:02Z c\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(details).log_total_lines() == 3; }, 30000));
  // The very first read is among the four, so live mode has to have read several times by itself;
  // a single read after switching it on would not do.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return cluster.api.requests_to("GET /api/v1/namespaces/prod/pods/web/log?").size() >= 4; }, 30000));
  // Previous ends the preview and asks for the container before its restart.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetPreviousLogs, {}, 1});
  EXPECT_FALSE(state_of(details).log_live());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_of(details).log_reading(); }, 30000));
  // The newest request is the last in the list, and that is the one which has to ask for the
  // previous container.
  EXPECT_NE(cluster.api.requests_to("GET /api/v1/namespaces/prod/pods/web/log?").back().find("previous=true"),
            std::string::npos);
  // Back to the running container, so that the big log below is read without the previous option.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetPreviousLogs, {}, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_of(details).log_reading(); }, 30000));

  // Over 512 KiB and 10,001 lines: the window is clipped.
  std::string big;
  // A line with a four-digit number takes 72 bytes, and all 10,001 together come to 718,963, well
  // over the limit of 524,288. The log is thus too long in bytes as well as one line longer than
  // the largest tail.
  for (int i = 0; i < 10'001; ++i)
    big += "2024-05-01T10:00:00Z line " + std::to_string(i) + " " + std::string(40, 'x') + "\n";
  cluster.api.set_pod_log("prod", "web", big);
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLogTail, {}, 10000});
  // The window before this one had three lines, so a count above three shows that the big log has
  // arrived.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !state_of(details).log_reading() && state_of(details).log_total_lines() > 3; }, 30000));
  ASSERT_FALSE(state_of(details).log_error()) << *state_of(details).log_error();
  EXPECT_TRUE(state_of(details).log_clipped());
  EXPECT_LE(state_of(details).log_total_lines(), kLogWindowLines);
  // --limit-bytes stops kubectl after the first 512 KiB of the tail asked for.
  EXPECT_NE(state_of(details).log_matches().filtered_text.find("line 1 "), std::string::npos);
  EXPECT_TRUE(details.findChild<QLabel*>("k8s-logs-empty") == nullptr ||
              !details.findChild<QLabel*>("k8s-logs-empty")->isVisibleTo(&details));

  // A failed read keeps the window and ends the preview.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectContainer, {"missing"}, std::nullopt});
  EXPECT_EQ(state_of(details).log_container(), "web");  // not one of the pod's
  Cluster::close(*view);
}

// The pod's default-container annotation picks the logs' container, not the sidecar listed
// first; another terminal then leaves the view on show, saying it is not connected.
TEST(KubernetesDetailsUi, LogsFollowTheDefaultContainerAndADisconnectStopsEverything) {
  Cluster cluster;
  Json pod = cluster.api.dry_run({"run", "web", "--image=nginx", "-n", "prod"});
  // The sidecar is put in front, so a view that simply took the first container would read the
  // proxy's logs and fail here.
  pod["spec"]["containers"].insert(pod["spec"]["containers"].begin(), Json{{"name", "proxy"}, {"image", "envoy"}});
  pod["metadata"]["annotations"] = {{"kubectl.kubernetes.io/default-container", "web"}};
  cluster.api.add(pod);
  cluster.api.set_pod_log("prod", "web", "2024-05-01T10:00:00Z up\n");
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  details.show();
  ASSERT_TRUE(settled(details));
  EXPECT_EQ(state_of(details).log_container(), "web");
  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(DetailsTab::Logs)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(details).log_total_lines() == 1; }, 30000));
  const auto reads = cluster.api.requests_to("GET /api/v1/namespaces/prod/pods/web/log?");
  ASSERT_FALSE(reads.empty());
  EXPECT_NE(reads.back().find("container=web"), std::string::npos) << reads.back();
  // No time span has been chosen, so the read goes out with one hour, the "1h" of kSinces: 60
  // times 60 seconds.
  EXPECT_NE(reads.back().find("sinceSeconds=3600"), std::string::npos) << reads.back();
  // The same tail again reads nothing.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLogTail, {}, 1000});
  EXPECT_FALSE(state_of(details).log_reading());

  // One container in view: its name, image and pod stand for the pod's rows.
  details.open_related({"web", "prod", ResourceKind::Pod, std::string("proxy")});
  ASSERT_TRUE(settled(details));
  EXPECT_EQ(row(details, "k8s.name"), "proxy");
  EXPECT_EQ(row(details, "k8s.images"), "envoy");
  EXPECT_EQ(row(details, "k8s.pod"), "web");
  // A container named by the opened reference wins over the pod's annotation, which still says
  // "web".
  EXPECT_EQ(state_of(details).log_container(), "proxy");

  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLiveLogs, {}, 1});
  // Kept from before the disconnect: a read is tied to its number, so raising it is what makes the
  // answer of the running one go unused.
  const auto request = state_of(details).log_request();
  details.mark_disconnected();
  EXPECT_GT(state_of(details).log_request(), request) << "the live read under way is dropped";
  EXPECT_FALSE(state_of(details).loading());
  EXPECT_FALSE(state_of(details).log_live());
  EXPECT_FALSE(state_of(details).log_reading());
  EXPECT_EQ(state_of(details).load_error(), "The terminal isn\u2019t connected");
  EXPECT_TRUE(details.findChild<QLabel*>("k8s-detail-error")->isVisibleTo(&details));
  Cluster::close(*view);
}

// Pixels of row `row` of the list within `distance` of `color` (each channel).
int pixels_near(QListView& list, int row, const QColor& color, int distance = 24) {
  // Counts in the picture of the viewport, limited to the row's rectangle. The row has to be
  // scrolled into view first, as lines outside the viewport have no pixels there.
  return shared::testing::pixels_within(list.viewport(), color, distance, list.visualRect(list.model()->index(row, 0)));
}

// Checks colours by their pixels and the scroll position by the bar's numbers. Both lean on the
// list's layout, which comes later than the data, so several steps wait before they look.
TEST(KubernetesDetailsUi, LevelsAreColouredAndAutoScrollFollowsTheLiveLines) {
  Cluster cluster;
  add_objects(cluster.api);
  std::string log;
  // Two hundred INFO lines overflow the view so that there is something to scroll; the ERROR line
  // after them makes 201 and sits at index 200.
  for (int i = 0; i < 200; ++i) log += "2024-05-01T10:00:00Z INFO request " + std::to_string(i) + "\n";
  log += "2024-05-01T10:00:01Z ERROR disk full\n";
  cluster.api.set_pod_log("prod", "web", log);
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  details.resize(900, 700);
  details.show();
  ASSERT_TRUE(settled(details));
  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, int(DetailsTab::Logs)});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !state_of(details).log_reading() && state_of(details).log_total_lines() == 201; }, 30000));
  auto* list = details.findChild<QListView*>("k8s-log-lines");
  auto* bar = list->verticalScrollBar();

  // Auto-scroll: the list goes to its last line at once.
  auto* follow = details.findChild<shared::CheckBase*>("k8s-follow");
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->label(), "Auto-scroll");
  // Until the list is laid out its range is zero, and a value equal to the maximum would then
  // prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
  EXPECT_EQ(bar->value(), 0);
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLogFollow, {}, 1});
  EXPECT_TRUE(follow->isChecked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(details).log_follow() && bar->value() == bar->maximum(); }, 5000));

  // The level words in their tones: ERROR in the danger colour, INFO never in it.
  const auto& kit = shared::kit_style();
  const QColor danger = kit.color("danger.background", Qt::red);
  // Auto-scroll has brought the end into view, so both rows can be measured: index 200 is the
  // ERROR line and 199 the last INFO line.
  EXPECT_GT(pixels_near(*list, 200, danger), 0);
  EXPECT_EQ(pixels_near(*list, 199, danger), 0);
  EXPECT_GT(pixels_near(*list, 199, kit.color("success.background", Qt::green)), 0);

  // Live with auto-scroll: a new window with new lines keeps the list at its end.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLiveLogs, {}, 1});
  cluster.api.set_pod_log("prod", "web", log + "2024-05-01T10:00:02Z WARN slow\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(details).log_total_lines() == 202; }, 30000));
  // The list lays its new lines out later; were the place checked at once, the old end would
  // pass for the new one.
  QTest::qWait(50);
  // One more line has made the maximum larger, so staying at the old number would fail here.
  EXPECT_EQ(bar->value(), bar->maximum());
  // Without it the reader's place stays where it was.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLogFollow, {}, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state_of(details).log_follow(); }, 5000));
  // Halfway is away from both ends, so a jump to the top or to the bottom would change the value.
  bar->setValue(bar->maximum() / 2);
  const int kept = bar->value();
  cluster.api.set_pod_log("prod", "web", log + "2024-05-01T10:00:02Z WARN slow\n2024-05-01T10:00:03Z DEBUG x\n");
  // The added DEBUG line takes the count from 202 to 203, which shows that a new window was
  // applied and not just that nothing happened.
  ASSERT_TRUE(QTest::qWaitFor([&] { return state_of(details).log_total_lines() == 203; }, 30000));
  QTest::qWait(50);  // a while in which a scroll to the end, were it made, would show
  EXPECT_EQ(bar->value(), kept);
  // Ends the repeated reads before the connection is closed.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SetLiveLogs, {}, 0});
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
