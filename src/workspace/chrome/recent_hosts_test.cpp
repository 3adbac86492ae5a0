// The start page's recent hosts over a real hosts database: the order it loads, rows that
// follow the store, the menu, and the clicks and keys that connect.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QTest>

#include "app/shortcuts/install.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/database/open.h"
#include "hosts/database/writers.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/elided_label.h"
#include "shared/testing/drawn_text.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/chrome/dock_skin.h"
#include "workspace/chrome/recent_hosts.h"
#include "workspace/chrome/testing/recent_hosts_watch.h"

namespace korvane::workspace {
namespace {

QWidget* start_page(Workspace* w) {
  return w->chrome().dock_skin()->start_page();
}

std::vector<std::string> row_names(Workspace* w) {
  std::vector<std::string> out;
  auto* list = ui::find_element(start_page(w), "recent-host-list");
  if (!list) return out;
  for (auto* row : list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (row->objectName().startsWith("recent-host-"))
      out.push_back(ui::find_element<QLabel>(row, "recent-host-name")->text().toStdString());
  return out;
}

QWidget* row_of(Workspace* w, hosts::Id id) {
  return ui::find_element(start_page(w), "recent-host-" + std::to_string(id));
}

// A port nothing listens on: a connection fails at once, but its tab is there.
hosts::HostInput closed_port_host(std::string name, std::optional<hosts::Id> group = {}) {
  auto in = hosts::new_host_draft("127.0.0.1", 1, "me", true, std::nullopt);
  in.name = std::move(name);
  in.group_id = group;
  return in;
}

struct RecentHostsPage : ::testing::Test {
  testsupport::TempDir data{"korvane-recent"};
  std::unique_ptr<TestWorkspace> built;
  Workspace* w = nullptr;

  void SetUp() override { app::shortcuts::init_shortcuts(); }
  void start() {
    built.reset();
    built = build_test_workspace(data.path());
    w = built->workspace;
  }
  // The last connection times as the database keeps them, read at the next start.
  void restart_with_times(const std::vector<std::pair<hosts::Id, std::int64_t>>& times) {
    built.reset();
    {
      auto db = hosts::open_hosts_database((data.path() / "korvane.db").string());
      ASSERT_TRUE(db.has_value());
      for (auto [id, seconds] : times) ASSERT_TRUE(hosts::write_last_connected(*db, id, seconds).has_value());
    }
    start();
  }
};

TEST_F(RecentHostsPage, AFreshStartShowsTheHeaderAndTheEmptyState) {
  start();
  ASSERT_TRUE(w->chrome().dock_skin()->start_page_visible());
  QWidget* page = start_page(w);
  EXPECT_EQ(ui::find_element<QLabel>(page, "recent-hosts-title")->text(), i18n::localize("workspace.recent.title"));
  EXPECT_EQ(ui::find_element<QLabel>(page, "recent-hosts-hint")->text(), i18n::localize("workspace.recent.hint"));
  auto* quick = ui::find_element<shared::Button>(page, "recent-quick-connect");
  ASSERT_NE(quick, nullptr);
  EXPECT_TRUE(quick->isVisible());
  EXPECT_TRUE(ui::find_element(page, "recent-new-host")->isVisible());
  ASSERT_NE(ui::find_element(page, "recent-hosts-empty"), nullptr);
  EXPECT_TRUE(ui::find_element(page, "recent-hosts-empty")->isVisible());
  // A right click on the empty list has no host, so no menu opens.
  QTest::mouseClick(ui::find_element(page, "recent-host-rows"), Qt::RightButton);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(RecentHostsPage, RowsComeInTheDatabasesOrderAndFollowTheStore) {
  start();
  hosts::Id a = 0, b = 0, c = 0, d = 0;
  w->hosts()->update([&](hosts::HostData& host_data) {
    const hosts::Id outer = hosts::add_group(host_data, "Outer", std::nullopt);
    const hosts::Id inner = hosts::add_group(host_data, "Inner", outer);
    a = *hosts::add_host(host_data, closed_port_host("alpha", inner));
    b = *hosts::add_host(host_data, closed_port_host("bravo"));
    c = *hosts::add_host(host_data, closed_port_host("charlie"));
    d = *hosts::add_host(host_data, closed_port_host("delta"));
  });
  restart_with_times({{a, 300}, {b, 200}, {c, 200}, {d, 100}});
  // Equal times: the larger id first.
  EXPECT_EQ(row_names(w), (std::vector<std::string>{"alpha", "charlie", "bravo", "delta"}));
  auto* group = ui::find_element<shared::ElidedLabel>(row_of(w, a), "recent-host-group");
  EXPECT_EQ(group->full_text(), QStringLiteral("Outer / Inner"));
  EXPECT_FALSE(ui::find_element(row_of(w, b), "recent-host-group")->isVisibleTo(row_of(w, b)));
  EXPECT_EQ(ui::find_element<shared::ElidedLabel>(row_of(w, d), "recent-host-endpoint")->full_text(),
            QStringLiteral("me@127.0.0.1:1"));

  // A deleted host leaves no gap; a looping group chain still ends.
  w->hosts()->update([&](hosts::HostData& host_data) {
    hosts::delete_host(host_data, c);
    for (auto& g : host_data.groups)
      if (g.name == "Outer") g.parent_id = host_data.groups.back().id;
  });
  EXPECT_EQ(row_names(w), (std::vector<std::string>{"alpha", "bravo", "delta"}));
  EXPECT_FALSE(ui::find_element<shared::ElidedLabel>(row_of(w, a), "recent-host-group")->full_text().isEmpty());

  // A temporary host in the list is listed, with the hosts' menu.
  hosts::Id temporary = 0;
  const auto& store = w->hosts();
  ASSERT_TRUE(store);
  store->update([&](hosts::HostData& host_data) {
    const hosts::Id added = *hosts::add_temporary_host(host_data, closed_port_host("quick"));
    host_data.recent.insert(host_data.recent.begin(), {added});
    temporary = added;
  });
  EXPECT_EQ(row_names(w).front(), "quick");
  QWidget* row = row_of(w, temporary);
  QTest::mouseClick(row, Qt::RightButton);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_GT(menu->actions().size(), 1);
  menu->close();
  auto* list = static_cast<RecentHostList*>(row->parentWidget()->parentWidget());
  EXPECT_EQ(testing::selected(*list), temporary) << "a right press selects the row";
}

// A host whose name is longer than the start page is wide is cut with "…" inside its row, and
// the whole name stays the label's for its tooltip.
TEST_F(RecentHostsPage, ALongNameIsCutWithAnEllipsisInsideItsRow) {
  start();
  const std::string name = "build-" + std::string(260, 'n') + "-east";
  hosts::Id id = 0;
  w->hosts()->update([&](hosts::HostData& host_data) { id = *hosts::add_host(host_data, closed_port_host(name)); });
  restart_with_times({{id, 300}});
  QWidget* row = row_of(w, id);
  ASSERT_TRUE(row);
  QApplication::processEvents();
  auto* label = dynamic_cast<shared::ElidedLabel*>(ui::find_element<QLabel>(row, "recent-host-name"));
  ASSERT_TRUE(label) << "the name is drawn by a label that cuts it";
  EXPECT_EQ(label->full_text(), QString::fromStdString(name));
  QString drawn;
  QRectF box;
  for (const auto& text : testsupport::drawn_texts(*row))
    if (text.text.startsWith(QStringLiteral("build-"))) {
      drawn = text.text;
      box = text.box;
    }
  EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
  const QRect page(start_page(w)->mapToGlobal(QPoint(0, 0)), start_page(w)->size());
  const QRectF on_screen(row->mapToGlobal(box.topLeft().toPoint()), box.size());
  EXPECT_TRUE(QRectF(row->rect()).contains(box) && QRectF(page).contains(on_screen))
      << "the name drawn to x " << on_screen.right() << " on a page to x " << page.right();
}

TEST_F(RecentHostsPage, ADoubleClickOrEnterConnectsOnce) {
  start();
  hosts::Id a = 0, b = 0;
  w->hosts()->update([&](hosts::HostData& host_data) {
    a = *hosts::add_host(host_data, closed_port_host("alpha"));
    b = *hosts::add_host(host_data, closed_port_host("bravo"));
  });
  restart_with_times({{a, 20}, {b, 10}});
  QWidget* page = start_page(w);
  // Enter with nothing chosen does nothing.
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Return);
  EXPECT_EQ(w->terminals().size(), 0u);

  QWidget* row = row_of(w, b);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(w->terminals().size(), 0u) << "a single click only selects";
  EXPECT_TRUE(row->hasFocus());
  // A triple click: the second click connects, the third only selects.
  QTest::mouseDClick(row, Qt::LeftButton);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_EQ(w->terminals().size(), 1u);
  EXPECT_EQ(w->terminals().remotes().begin()->second->host().id, static_cast<std::uint64_t>(b));

  // Back on the page, the keyboard alone: Tab reaches a row and chooses it, Enter connects.
  w->close_terminal(w->terminals().remotes().begin()->first);
  ASSERT_TRUE(w->chrome().dock_skin()->start_page_visible());
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(QApplication::focusWidget()->objectName().startsWith("recent-"));
  while (QApplication::focusWidget() != row_of(w, a) && page->isAncestorOf(QApplication::focusWidget()))
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), row_of(w, a));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(w->terminals().size(), 1u);
  EXPECT_EQ(w->terminals().remotes().begin()->second->host().id, static_cast<std::uint64_t>(a));
}

}  // namespace
}  // namespace korvane::workspace
