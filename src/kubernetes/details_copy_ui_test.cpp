// The Details tab's boxes and copies over a loopback sshd and the fake API server: rows
// divided by lines, and every copy reaching the workspace as the Kubernetes copy request.
#include <gtest/gtest.h>

#include "app/actions/action_binding.h"
#include "kubernetes/test_cluster.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLayout>
#include <QPushButton>

#include "shared/menu.h"

namespace korvane::kubernetes {
namespace {

using Json = testsupport::KubeApiServer::Json;

// Runs three copies in turn on one connected view: a row's context menu, the overview button, then
// a command line. The requests pile up in one vector, so the indices checked below depend on this
// order.
TEST(KubernetesDetailsCopyUi, OverviewRowsAreDividedAndEveryCopyGoesToTheWorkspace) {
  Cluster cluster;
  // The second container is added to the JSON before the API server gets the pod, so the images
  // row has two lines to show.
  Json pod = cluster.api.dry_run({"run", "web", "--image=nginx:1.25", "-n", "prod"});
  pod["spec"]["containers"].push_back({{"name", "side"}, {"image", "busybox:1.36"}});
  cluster.api.add(pod);
  auto view = cluster.connect();
  KubernetesDetails details({"web", "prod", ResourceKind::Pod, std::nullopt}, "it's", sender_of(*view));
  std::vector<std::string> copies;
  // Other Kubernetes actions reach this handler as well; the kind check keeps them out of the
  // count.
  app::on_action(&details, app::ActionId::KubernetesAction, [&](const app::Action& a) {
    const auto* command = std::get_if<app::KubernetesCommand>(&a.payload);
    if (command && command->kind == app::KubernetesCommandKind::CopyText) copies.push_back(command->texts.at(0));
  });
  details.resize(900, 700);
  details.show();
  ASSERT_TRUE(settled(details));

  // One box for each section that has rows: the key properties and the metadata.
  const auto boxes = details.findChildren<QFrame*>("k8s-overview-box");
  ASSERT_EQ(boxes.size(), 2);
  for (QFrame* box : boxes) {
    // Row, line, row, line, ..., row: no line above the first nor below the last.
    QLayout* column = box->layout();
    ASSERT_GE(column->count(), 1);
    for (int i = 0; i < column->count(); ++i) {
      QWidget* item = column->itemAt(i)->widget();
      const bool line = item->property("kitBlock").toString() == "separator";
      // Rows sit at even positions and lines at odd ones. Three rows give five items with lines at
      // 1 and 3, hence the odd count checked after the loop.
      EXPECT_EQ(line, i % 2 == 1) << i;
      if (line) {
        EXPECT_EQ(item->height(), 1);
      }
    }
    EXPECT_EQ(column->count() % 2, 1);
  }

  auto* images = details.findChild<QWidget*>("k8s-overview:k8s.images");
  ASSERT_TRUE(images);
  // Stands in for a right click; the position is in the row's own coordinates.
  Q_EMIT images->customContextMenuRequested(QPoint(4, 4));
  shared::Menu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (menu = images->findChild<shared::Menu*>("context-menu-k8s-overview:k8s.images")) != nullptr; },
      2000));
  ASSERT_EQ(menu->actions().size(), 1);
  menu->actions()[0]->trigger();
  // The request may come on a later turn of the event loop, so the size is waited for before the
  // entry is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return copies.size() == 1; }, 2000));
  EXPECT_EQ(copies[0], "web: nginx:1.25\nside: busybox:1.36");
  menu->close();

  auto* summary = details.findChild<QPushButton*>("k8s-copy-overview");
  ASSERT_TRUE(summary);
  summary->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return copies.size() == 2; }, 2000));
  // A search rather than an equality, since the summary holds the other rows too. The line break
  // inside the value is kept.
  EXPECT_NE(copies[1].find("Containers and images: web: nginx:1.25\nside: busybox:1.36"), std::string::npos)
      << copies[1];

  // A command line goes as a command, which the workspace announces as one.
  std::vector<std::string> commands;
  app::on_action(&details, app::ActionId::CopyCommand, [&](const app::Action& a) {
    if (const auto* text = std::get_if<app::Text>(&a.payload)) commands.push_back(text->text);
  });
  // The describe button belongs to the Commands tab, so that tab is selected before the lookup.
  details.apply_kubernetes_action({app::KubernetesCommandKind::SelectDetailsTab, {}, 2});
  auto* describe = details.findChild<QAbstractButton*>("k8s-copy:k8s.command.describe");
  ASSERT_TRUE(describe);
  describe->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 1; }, 2000));
  // The quote in the context it's closes the quoted word, is escaped on its own, and a new quoted
  // part follows: 'it'\''s'.
  EXPECT_EQ(commands[0], R"(kubectl --context='it'\''s' describe pods 'web' --namespace='prod')");
  // Still two: the command went out as CopyCommand and not as a CopyText request too.
  EXPECT_EQ(copies.size(), 2u);
  Cluster::close(*view);
}

}  // namespace
}  // namespace korvane::kubernetes
