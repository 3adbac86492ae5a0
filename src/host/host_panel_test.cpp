#include "host/host_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QRect>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/actions/action_binding.h"
#include "app/shortcuts/default_key_bindings.h"
#include "host/group_dialog.h"
#include "host/host_tree_model.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "ui/element_id.h"
#include <QContextMenuEvent>
#include <QMenu>
#include "shared/select.h"
#include "shared/testing/drawn_text.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"
#include "host/testing/host_panel_rows.h"

namespace korvane::host {
namespace {

using app::DropPlaceKind;
using hosts::HostNodeKind;

std::uint64_t u(hosts::Id id) {
  return static_cast<std::uint64_t>(id);
}

struct Fixture {
  std::shared_ptr<HostStore> store = std::make_shared<HostStore>(hosts::empty_hosts_data());
  hosts::Id prod = 0, web = 0, a = 0, b = 0;
  // The panel's parent. What the panel sends reaches the workspace in the window's
  // tests (workspace/shell/workspace_panels_test.cpp); nothing here listens.
  QWidget holder;
  HostPanel* panel = nullptr;

  Fixture() {
    store->update([&](hosts::HostData& d) {
      prod = hosts::add_group(d, "prod", std::nullopt);
      web = hosts::add_group(d, "web", prod);
      a = *hosts::add_host(d, input("a", web));
      b = *hosts::add_host(d, input("b", prod));
    });
    panel = new HostPanel(store, &holder);
  }
  static hosts::HostInput input(const char* name, std::optional<hosts::Id> group) {
    hosts::HostInput in;
    in.name = name;
    in.address = "h.example";
    in.username = "root";
    in.group_id = group;
    return in;
  }
  int row(HostNodeKind kind, hosts::Id id) const {
    const auto& rows = testing::host_rows(*panel);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].node == hosts::HostNode{kind, id}) return static_cast<int>(i);
    return -1;
  }
};

TEST(HostTreeModel, DropsLandBesidePeersOfTheirKindOrInsideGroups) {
  Fixture f;  // rows: prod, web, a, b
  auto* model = testing::model(*f.panel);
  const app::DraggedRow host_a{kHostRowKind, u(f.a)}, host_b{kHostRowKind, u(f.b)}, group_web{kGroupRowKind, u(f.web)};
  struct Case {
    const char* what;
    app::DraggedRow dragged;
    int row;
    std::optional<int> on;
    std::optional<app::DropPlace> place;
  };
  const Case cases[] = {
      {"a host onto a group row", host_a, -1, 0, app::DropPlace{DropPlaceKind::IntoGroup, 0, u(f.prod)}},
      {"a host onto a host row", host_a, -1, 3, app::DropPlace{DropPlaceKind::AfterPeer, kHostRowKind, u(f.b)}},
      {"a host onto itself", host_a, -1, 2, std::nullopt},
      {"a host right below itself", host_a, 3, std::nullopt, std::nullopt},
      {"a host between a group and a host", host_b, 2, std::nullopt,
       app::DropPlace{DropPlaceKind::BeforePeer, kHostRowKind, u(f.a)}},
      {"a host after the last row", host_a, 4, std::nullopt,
       app::DropPlace{DropPlaceKind::AfterPeer, kHostRowKind, u(f.b)}},
      {"a group before a group", group_web, 0, std::nullopt,
       app::DropPlace{DropPlaceKind::BeforePeer, kGroupRowKind, u(f.prod)}},
      {"a group next to itself", group_web, 1, std::nullopt, std::nullopt},
      {"a group at the end", group_web, 4, std::nullopt, app::DropPlace{DropPlaceKind::Nowhere, 0, 0}},
  };
  for (const auto& c : cases) {
    auto move = model->drop_of(c.dragged, c.row, c.on);
    ASSERT_EQ(move.has_value(), c.place.has_value()) << c.what;
    if (move) {
      EXPECT_EQ(move->place, *c.place) << c.what;
    }
  }
  // The place becomes the store's drop into that group.
  const auto into = model->drop_of(host_a, -1, 0);
  ASSERT_TRUE(into);
  EXPECT_EQ(std::get<hosts::HostDropInto>(host_drop_of(into->place)).group_id, f.prod);
}

TEST(HostPanel, ActivatingConnectsHostsAndFoldsGroupsWhichTheStoreKeeps) {
  Fixture f;
  // A host's row connects it (workspace_panels_test.cpp); a group's folds.
  auto* tree = testing::tree(*f.panel);

  tree->setCurrentIndex(testing::model(*f.panel)->index(f.row(HostNodeKind::Group, f.web), 0));
  ui::dispatch_action(tree, app::action_value(app::ActionId::ConnectSelected));
  EXPECT_EQ(f.row(HostNodeKind::Host, f.a), -1) << "the folded group hides its host";
  EXPECT_FALSE(std::find_if(f.store->data().groups.begin(), f.store->data().groups.end(), [&](const hosts::Group& g) {
                 return g.id == f.web;
               })->expanded);
  EXPECT_EQ(f.panel->selected(), (hosts::HostNode{HostNodeKind::Group, f.web})) << "the selection survives";

  // Revealing a hidden host opens its groups and clears a search that hides it.
  testing::search(*f.panel)->setText("b");
  f.panel->reveal({HostNodeKind::Host, f.a});
  EXPECT_TRUE(testing::search(*f.panel)->text().isEmpty());
  EXPECT_EQ(f.panel->selected(), (hosts::HostNode{HostNodeKind::Host, f.a}));
}

TEST(HostPanel, TheActiveHostIsMarkedOnlyWhenSaved) {
  Fixture f;
  auto* model = testing::model(*f.panel);
  const auto font_of = [&](hosts::Id id) {
    return model->data(model->index(f.row(HostNodeKind::Host, id), 0), Qt::FontRole);
  };
  f.panel->set_active_host(f.a, true);
  EXPECT_TRUE(font_of(f.a).value<QFont>().bold());
  EXPECT_FALSE(font_of(f.b).isValid());
  f.panel->set_active_host(f.a, false);
  EXPECT_FALSE(font_of(f.a).isValid());
}

// Tab walks the header's buttons in the order they are shown, then the search and the tree.
TEST(HostPanel, TabFollowsTheHeaderFromLeftToRight) {
  Fixture f;
  f.holder.show();
  f.holder.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.holder));
  std::vector<QWidget*> shown;
  for (const char* id : {"quick-connect", "new-group", "new-host"}) {
    shown.push_back(f.panel->findChild<QWidget*>(id));
    ASSERT_NE(shown.back(), nullptr) << id;
  }
  for (std::size_t i = 1; i < shown.size(); ++i) ASSERT_LT(shown[i - 1]->x(), shown[i]->x());
  shown.push_back(f.panel->findChild<QWidget*>("host-search"));
  shown.push_back(f.panel->findChild<QWidget*>("host-tree"));
  shown.front()->setFocus();
  std::vector<QWidget*> order;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    order.push_back(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, shown);
}

// The keys as the window binds them: the search, Down into the tree at its first host, Enter
// connects, Up from the first row goes back, Escape clears the search.
TEST(HostPanel, TheKeyboardWalksFromTheSearchIntoTheTreeAndBack) {
  ui::install_key_dispatcher();
  ui::app_keymap().clear();
  ui::app_keymap().bind(app::shortcuts::default_key_bindings());
  Fixture f;  // rows: prod, web, a, b
  f.holder.show();
  f.holder.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.holder));
  auto* search = testing::search(*f.panel);
  auto* tree = testing::tree(*f.panel);
  const auto focused = [] { return QApplication::focusWidget(); };

  // Focusing the search selects what it holds, so the first key replaces it.
  testing::search(*f.panel)->setText("web");
  tree->setFocus();
  f.panel->focus_search();
  ASSERT_EQ(focused(), search);
  QTest::keyClicks(search, "b");
  EXPECT_EQ(search->text(), "b");
  EXPECT_EQ(testing::host_rows(*f.panel).size(), 2u) << "prod and b";

  struct Case {
    const char* search;
    hosts::Id first_host;
  };
  for (const Case& c : {Case{"b", f.b}, Case{"", f.a}}) {
    testing::search(*f.panel)->setText(c.search);
    f.panel->focus_search();
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(focused(), tree) << c.search;
    EXPECT_EQ(f.panel->selected(), (hosts::HostNode{HostNodeKind::Host, c.first_host})) << c.search;
  }

  // Enter there connects the host: workspace_panels_test.cpp.

  // Up walks the rows to the first, then leaves for the search.
  QTest::keyClick(tree, Qt::Key_Up);
  QTest::keyClick(tree, Qt::Key_Up);
  EXPECT_EQ(f.panel->selected(), (hosts::HostNode{HostNodeKind::Group, f.prod}));
  EXPECT_EQ(focused(), tree);
  QTest::keyClick(tree, Qt::Key_Up);
  EXPECT_EQ(focused(), search);

  QTest::keyClicks(search, "zz");
  EXPECT_TRUE(testing::host_rows(*f.panel).empty());
  QTest::keyClick(search, Qt::Key_Escape);
  EXPECT_TRUE(search->text().isEmpty());
  EXPECT_EQ(testing::host_rows(*f.panel).size(), 4u);
  EXPECT_EQ(focused(), search);
  ui::app_keymap().clear();
}

// A deleted host's place goes to the row after it (the last row when it was last), so the
// keys go on from there; the only hit of a search leaves the keys in the search.
TEST(HostPanel, ADeletedRowLeavesItsPlaceToTheNextOne) {
  Fixture f;  // rows: prod, web, a, b
  hosts::Id c = 0;
  f.store->update([&](hosts::HostData& d) { c = *hosts::add_host(d, Fixture::input("c", f.prod)); });
  f.holder.show();
  f.holder.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.holder));
  auto* tree = testing::tree(*f.panel);
  const auto remove = [&](hosts::Id id) { f.store->update([&](hosts::HostData& d) { hosts::delete_host(d, id); }); };
  const auto host = [](hosts::Id id) { return hosts::HostNode{HostNodeKind::Host, id}; };
  tree->setFocus();
  tree->setCurrentIndex(tree->model()->index(f.row(HostNodeKind::Host, f.a), 0));
  remove(f.a);
  EXPECT_EQ(f.panel->selected(), host(f.b));
  remove(f.b);
  EXPECT_EQ(f.panel->selected(), host(c)) << "prod, web, c";
  remove(c);
  EXPECT_EQ(f.panel->selected(), (hosts::HostNode{HostNodeKind::Group, f.web})) << "the last row";

  hosts::Id d = 0;
  f.store->update([&](hosts::HostData& data) { d = *hosts::add_host(data, Fixture::input("dd", f.prod)); });
  testing::search(*f.panel)->setText("dd");
  tree->setFocus();
  tree->setCurrentIndex(tree->model()->index(f.row(HostNodeKind::Host, d), 0));
  remove(d);
  EXPECT_EQ(QApplication::focusWidget(), testing::search(*f.panel)) << "nothing left to select";
}

TEST(HostPanel, HostDetailsShowOnlyWhileTheSettingIsOn) {
  Fixture f;
  auto* model = testing::model(*f.panel);
  const auto detail_of = [&](hosts::Id id) {
    return model->data(model->index(f.row(HostNodeKind::Host, id), 0), HostRowsModel::DetailRole).toString();
  };
  QSignalSpy redraws(model, &QAbstractItemModel::dataChanged);
  EXPECT_EQ(detail_of(f.a), "") << "off by default, as the setting is";
  f.panel->set_details_shown(true);
  EXPECT_EQ(detail_of(f.a), "root@h.example");
  EXPECT_EQ(redraws.size(), 1) << "the shown rows are drawn again";
  // A change of the store rebuilds the rows; the choice stays.
  f.store->update([&](hosts::HostData& d) { hosts::add_host(d, Fixture::input("c", std::nullopt)); });
  EXPECT_EQ(detail_of(f.b), "root@h.example");
  f.panel->set_details_shown(false);
  EXPECT_EQ(detail_of(f.b), "");
  EXPECT_EQ(model->data(model->index(f.row(HostNodeKind::Host, f.b), 0), Qt::ToolTipRole).toString(), "root@h.example")
      << "the tooltip still tells the address";
}

// A narrow panel takes the room first from the gaps between the header's title and its
// buttons: the title stays a whole word as long as the buttons leave room for it, and only
// then ends in "…", the buttons side by side.
TEST(HostPanel, TheHeadersGapsGiveWayBeforeItsTitle) {
  i18n::set_locale("en");
  Fixture f;
  f.holder.resize(600, 400);
  f.panel->setGeometry(f.holder.rect());
  f.holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.holder));
  auto* title = f.panel->findChild<QLabel*>("host-panel-title");
  ASSERT_NE(title, nullptr);
  std::vector<QWidget*> buttons;
  for (const char* id : {"quick-connect", "new-group", "new-host"}) buttons.push_back(f.panel->findChild<QWidget*>(id));
  ASSERT_FALSE(std::count(buttons.begin(), buttons.end(), nullptr));
  const QMargins margins = f.panel->layout()->contentsMargins();
  // The least width that holds the whole title and the buttons with no gap between them.
  int least = margins.left() + margins.right() + title->sizeHint().width();
  for (QWidget* b : buttons) least += b->sizeHint().width();
  const int gap = shared::kit_style().px(0.5);
  const struct {
    int width;
    bool whole;
    int most_gap;
  } cases[] = {{least + 3 * gap + 40, true, gap}, {least + gap, true, gap}, {least, true, 0}, {least - 12, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " px, the least for the whole title " + std::to_string(least));
    f.panel->setGeometry(0, 0, c.width, 400);
    QApplication::sendPostedEvents();
    const QStringList drawn = testsupport::drawn_lines(*title);
    ASSERT_EQ(drawn.size(), 1);
    if (c.whole)
      EXPECT_EQ(drawn.front().toStdString(), "Hosts");
    else
      EXPECT_TRUE(drawn.front().endsWith(QChar(0x2026)) && drawn.front().startsWith(u'H'))
          << drawn.front().toStdString();
    int widest = 0;
    for (std::size_t i = 1; i < buttons.size(); ++i) {
      const int between = buttons[i]->geometry().left() - buttons[i - 1]->geometry().right() - 1;
      EXPECT_GE(between, 0) << "buttons overlap";
      widest = std::max(widest, between);
    }
    EXPECT_LE(widest, c.most_gap);
    EXPECT_LE(buttons.back()->geometry().right(), c.width - margins.right()) << "past the panel's edge";
  }
}

// A host whose name is cut by the sidebar's edge tells it whole in its tooltip, with its
// address below it; a name drawn whole leaves the tooltip to the address.
TEST(HostPanel, ACutNameIsReadWholeInItsRowsTooltip) {
  Fixture f;
  const std::string name = "production-database-primary-eu-west";
  f.store->update([&](hosts::HostData& d) { f.a = *hosts::add_host(d, Fixture::input(name.c_str(), std::nullopt)); });
  f.holder.resize(200, 400);
  f.panel->setGeometry(f.holder.rect());
  f.holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.holder));
  auto* tree = f.panel->findChild<QTreeView*>();
  ASSERT_NE(tree, nullptr);
  auto* model = testing::model(*f.panel);
  const QStringList drawn = testsupport::drawn_lines(*tree->viewport());
  const struct {
    hosts::Id id;
    QString whole;
    bool cut;
  } cases[] = {{f.a, QString::fromStdString(name), true}, {f.b, QStringLiteral("b"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whole.toStdString());
    const bool whole_drawn = std::any_of(drawn.begin(), drawn.end(), [&](const QString& l) { return l == c.whole; });
    ASSERT_EQ(whole_drawn, !c.cut) << drawn.join(u'|').toStdString();
    const QRect row = tree->visualRect(model->index(f.row(HostNodeKind::Host, c.id), 0));
    QHelpEvent help(QEvent::ToolTip, row.center(), tree->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(tree->viewport(), &help);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 20000));
    const QString tip = QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText();
    const QString expected = c.cut ? c.whole + QStringLiteral("\nroot@h.example") : QStringLiteral("root@h.example");
    EXPECT_EQ(tip.toStdString(), expected.toStdString());
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000));
  }
}

// Where the row's first mark (a chevron or a letter) is drawn, from the row's left edge: the
// first column holding a pixel that differs from the row's background at its right end.
int first_mark(const QImage& drawn, const QRect& row) {
  const QColor background = drawn.pixelColor(row.right() - 1, row.center().y());
  for (int x = row.left(); x < row.right(); ++x)
    for (int y = row.top(); y <= row.bottom(); ++y) {
      const QColor p = drawn.pixelColor(x, y);
      if (std::abs(p.red() - background.red()) + std::abs(p.green() - background.green()) +
              std::abs(p.blue() - background.blue()) >
          60)
        return x - row.left();
    }
  return -1;
}

// A top-level host beside groups, an empty one among them, starts at the top-level indent,
// where a top-level group's chevron stands, while a group's member is indented under it.
TEST(HostPanel, TopLevelHostsStayAtTheTopLevelIndentBesideGroups) {
  Fixture f;
  hosts::Id empty = 0, solo = 0;
  f.store->update([&](hosts::HostData& d) {
    empty = hosts::add_group(d, "empty", std::nullopt);
    solo = *hosts::add_host(d, Fixture::input("solo", std::nullopt));
  });
  f.holder.resize(320, 400);
  f.panel->resize(320, 400);
  f.holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.holder));
  auto* tree = ui::find_element<QTreeView>(f.panel, "host-tree");
  ASSERT_TRUE(tree);
  const QImage drawn = tree->viewport()->grab().toImage();
  const auto mark_of = [&](HostNodeKind kind, hosts::Id id) {
    const int r = f.row(kind, id);
    EXPECT_GE(r, 0);
    return first_mark(drawn, tree->visualRect(testing::model(*f.panel)->index(r, 0)));
  };
  const int step = shared::kit_style().px(1.0);
  const int group = mark_of(HostNodeKind::Group, empty);
  const int top_host = mark_of(HostNodeKind::Host, solo);
  const int member = mark_of(HostNodeKind::Host, f.b);
  ASSERT_GE(group, 0);
  EXPECT_LT(top_host, group + step) << "the top-level host starts past the chevrons' column, at " << top_host;
  EXPECT_GE(member, top_host + step) << "a member of a group at " << member << ", a top-level host at " << top_host;
}

// With no host at all, the empty list still offers the imports that would fill it.
TEST(HostPanel, TheEmptyListOffersTheImports) {
  auto store = std::make_shared<HostStore>(hosts::empty_hosts_data());
  QWidget holder;
  auto* panel = new HostPanel(store, &holder);
  holder.resize(300, 600);
  holder.show();
  auto* empty = ui::find_element<QWidget>(panel, "host-empty");
  ASSERT_TRUE(empty && empty->isVisible());
  QContextMenuEvent ask(QContextMenuEvent::Mouse, empty->rect().center(), empty->mapToGlobal(empty->rect().center()));
  QApplication::sendEvent(empty, &ask);
  shared::Menu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = ui::find_element<shared::Menu>(panel, "host-menu")) != nullptr; }));
  for (const char* id : {"host-menu-import-ssh-config", "host-menu-import-known-hosts", "host-menu-import-tabby",
                         "host-menu-import-xshell", "host-menu-import-mobaxterm", "host-menu-import-securecrt"})
    EXPECT_TRUE(ui::find_element<QAction>(menu, id)) << id;
  menu->close();
}

// The copy entry names what it copies: an IP literal, or a name to resolve.
TEST(HostPanel, TheCopyEntrySaysWhetherItCopiesAnIpOrAName) {
  struct Case {
    const char* address;
    const char* key;
  };
  const Case cases[] = {{"h.example", "host.menu.copy_host_name"},
                        {"192.0.2.7", "host.menu.copy_ip"},
                        {"[2001:db8::1]", "host.menu.copy_ip"},
                        {"2001:db8::1", "host.menu.copy_ip"}};
  for (const auto& c : cases) {
    Fixture f;
    f.store->update([&](hosts::HostData& d) { d.find_host(f.a)->address = c.address; });
    QMenu menu;
    build_host_context_menu(menu, f.store->data(), {HostNodeKind::Host, f.a}, &f.holder);
    auto* entry = ui::find_element<QAction>(&menu, "host-menu-copy-address");
    ASSERT_TRUE(entry) << c.address;
    EXPECT_EQ(entry->text(), i18n::localize(c.key)) << c.address;
  }
}

TEST(GroupDialog, ChecksNamesAndPlacesAndKeepsGroupsOutOfThemselves) {
  Fixture f;
  const auto& d = f.store->data();
  struct Case {
    const char* name;
    std::optional<hosts::Id> parent;
    std::optional<hosts::Id> self;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"  ", std::nullopt, std::nullopt, "host.group_dialog.enter_name"},
      {" web ", f.prod, std::nullopt, "host.group_dialog.duplicate"},
      {"web", std::nullopt, std::nullopt, std::nullopt},
      {"web", f.prod, f.web, std::nullopt},
      {"prod", f.web, f.prod, "host.group_dialog.into_itself"},
  };
  for (const auto& c : cases) {
    auto problem = group_name_problem(d, QString::fromUtf8(c.name), c.parent, c.self);
    EXPECT_EQ(problem ? std::optional<std::string>(*problem) : std::nullopt, c.problem) << c.name;
  }
  const auto items = group_choice_items(d.groups, std::nullopt, {});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].second, QStringLiteral("prod / web"));
  EXPECT_TRUE(group_choice_items(d.groups, std::nullopt, {f.prod}).empty());

  // A new subgroup through the dialog itself.
  std::optional<hosts::Id> made;
  auto* dialog = open_group_dialog(f.store, NewGroupIn{f.prod}, &f.holder, [&](hosts::Id id) { made = id; });
  ASSERT_TRUE(dialog);
  dialog->findChild<shared::TextInput*>("group-name")->setText("db");
  EXPECT_EQ(dialog->findChild<shared::Select*>("group-parent")->selected(), 1);
  dialog->confirm();
  ASSERT_TRUE(made);
  const auto group =
      std::find_if(d.groups.begin(), d.groups.end(), [&](const hosts::Group& g) { return g.id == *made; });
  EXPECT_EQ(group->name, "db");
  EXPECT_EQ(group->parent_id, f.prod);
  EXPECT_GE(f.row(HostNodeKind::Group, *made), 0) << "the panel follows the store";
}

}  // namespace
}  // namespace korvane::host
