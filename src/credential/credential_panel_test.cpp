// The credentials panel over a real hosts store: which rows show with which texts, how
// the selection moves and follows new credentials, and which entries its menus hold.
// What the rows, keys and menu send reaches the workspace in the window's tests
// (workspace/shell/workspace_panels_test.cpp).
#include "credential/credential_panel.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include "credential/credential_texts.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/menu.h"
#include "ui/element_id.h"
#include "credential/testing/credential_panel_watch.h"

namespace korvane::credential {
namespace {

using hosts::CredentialKind;

// A real store and a parent for the panels. A panel declared on the stack after the World is
// destroyed before it and so leaves root's children in time; one made with new is deleted by root.
struct World {
  std::shared_ptr<host::HostStore> store;
  QWidget root;  // the panel's parent; nothing here listens

  World() {
    // The expected texts below are English, so the locale is set before any row is worded.
    i18n::set_locale("en");
    hosts::HostData data = hosts::empty_hosts_data();
    // A key path under this folder counts as kept: its summary shows the kind, while a key
    // elsewhere shows its file name.
    data.keys_folder = "/data/keys";
    store = std::make_shared<host::HostStore>(std::move(data));
  }
  // Goes through update like a real change, so a panel that already exists is notified, and hands
  // back the new credential's id.
  hosts::Id add(std::string name, std::string user, CredentialKind kind, std::optional<std::string> key = {}) {
    return store->update([&](hosts::HostData& d) { return hosts::add_credential(d, {name, user, key, kind}); });
  }
  void hosts_using(hosts::Id id, int n) {
    store->update([&](hosts::HostData& d) {
      for (int i = 0; i < n; ++i) {
        hosts::HostInput input;
        // Numbering goes on from the hosts already there, so a second call repeats no name: one
        // host gives h0, then three more give h1, h2 and h3.
        input.name = input.address = "h" + std::to_string(d.hosts.size());
        input.credential_id = id;
        (void)hosts::add_host(d, input);
      }
    });
  }
};

std::vector<QString> names(const std::vector<CredentialRow>& rows) {
  std::vector<QString> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

TEST(CredentialPanel, SearchMatchesNameUserKindAndPath) {
  World w;
  w.add("prod", "deploy", CredentialKind::Password);
  w.add("laptop", "me", CredentialKind::Key, "/home/me/.ssh/id_work");
  w.add("kept", "root", CredentialKind::Key, "/data/keys/AbCdEfGh12345678");
  w.add("agent", "ops", CredentialKind::Agent);
  CredentialPanel panel(w.store, &w.root);
  struct Case {
    const char* query;
    std::vector<QString> want;
  };
  // "KEY" finds laptop by its kind label alone, as its path lacks that word. "ssh/id_w" can only
  // come from a path. " ssh agent " matches once trimmed, and skips laptop although its path
  // contains "ssh". The query without matches comes last because the checks after the loop need
  // the empty page it leaves.
  const Case cases[] = {
      {"", {"prod", "laptop", "kept", "agent"}},
      {"   ", {"prod", "laptop", "kept", "agent"}},
      {"KEY", {"laptop", "kept"}},
      {"DEPLOY", {"prod"}},
      {"ssh/id_w", {"laptop"}},
      {" ssh agent ", {"agent"}},
      {"nothing", {}},
  };
  auto* search = ui::find_element<shared::TextInput>(&panel, "credential-search");
  ASSERT_TRUE(search);
  for (const auto& c : cases) {
    search->setText(c.query);
    EXPECT_EQ(names(panel.visible_credential_rows()), c.want) << c.query;
  }
  auto* pages = panel.findChild<QStackedWidget*>();
  EXPECT_EQ(pages->currentWidget()->objectName(), "credential-empty");
  auto* title = pages->currentWidget()->findChild<QLabel*>("empty-title");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "No matching credentials");
  // The panel is never shown, so isVisible would be false for every child; isVisibleTo asks
  // whether the button would show if the panel did.
  EXPECT_FALSE(ui::find_element<QWidget>(&panel, "credential-empty-new")->isVisibleTo(&panel)) << "only without any";
  search->clear();
  EXPECT_EQ(pages->currentWidget()->objectName(), "credential-list");
}

// Each row carries its kind's icon in a box before the name: the boxes of two rows of one
// kind look alike, those of two kinds do not (the names and details start alike).
TEST(CredentialPanel, RowsShowTheirKindsIcon) {
  World w;
  w.add("xxxxxx1", "u", CredentialKind::Password);
  w.add("xxxxxx2", "u", CredentialKind::Password);
  w.add("xxxxxx3", "u", CredentialKind::Agent);
  CredentialPanel panel(w.store, &w.root);
  w.root.resize(320, 400);
  panel.resize(320, 400);
  w.root.show();
  auto* list = ui::find_element<QAbstractItemView>(&panel, "credential-list");
  ASSERT_TRUE(list);
  // Row rectangles and the grabbed pixels are only dependable once the window is laid out and on
  // screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
  const QImage shot = list->viewport()->grab().toImage();
  const int box = shared::kit_style().px(0.5) + shared::kit_style().px(1.25);
  const auto icon_box = [&](int row) {
    // visualRect counts in logical pixels and the grabbed image in device pixels, so each edge is
    // scaled: at a ratio of 2, a row starting at 30 is cut from 60.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const qreal ratio = shot.devicePixelRatio();
    return shot.copy(QRect(int(r.left() * ratio), int(r.top() * ratio), int(box * ratio), int(r.height() * ratio)));
  };
  const QImage first_password = icon_box(1), agent = icon_box(2);
  bool drawn = false;
  // Looks for one pixel unlike the corner, which shows that something is painted in the box;
  // without this, two blank boxes on different backgrounds would pass the comparison below.
  for (int y = 0; y < agent.height() && !drawn; ++y)
    for (int x = 0; x < agent.width() && !drawn; ++x) drawn = agent.pixel(x, y) != agent.pixel(0, 0);
  EXPECT_TRUE(drawn);
  EXPECT_NE(first_password, agent);
}

TEST(CredentialPanel, SummariesAndPluralsByLanguage) {
  World w;
  const auto pw = w.add("pw", "root", CredentialKind::Password);
  const auto outside = w.add("outside", "me", CredentialKind::Key, "/home/me/.ssh/id_work");
  const auto kept = w.add("kept", "root", CredentialKind::Key, "/data/keys/AbCdEfGh12345678");
  w.hosts_using(outside, 1);
  w.hosts_using(kept, 3);
  const auto& data = w.store->data();
  struct Case {
    const char* locale;
    hosts::Id id;
    QString detail;
  };
  // A credential that no host uses gets no count at all, rather than "0 hosts". The other two
  // differ in where the key lies: id_work is outside the keys folder and gives its file name, the
  // kept one gives "Key".
  const Case cases[] = {
      {"en", pw, "root · Password"},
      {"en", outside, "me · id_work · 1 host"},
      {"en", kept, "root · Key · 3 hosts"},
  };
  for (const auto& c : cases) {
    // The detail is worded when the row is built, so the locale has to be in place before the
    // call.
    i18n::set_locale(c.locale);
    auto row = credential_row_for_query(*data.find_credential(c.id), "", data);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detail, c.detail);
  }
  // Japanese has no ".one" text: one host reads as its ".other" text with 1.
  i18n::set_locale("ja");
  const auto ja = credential_row_for_query(*data.find_credential(outside), "", data)->detail;
  EXPECT_EQ(ja, i18n::localize("credential.panel.detail.other", {{"summary", "me · id_work"}, {"count", "1"}}));
  // Rules out a fall back to the English text.
  EXPECT_NE(ja, "me · id_work · 1 host");
  i18n::set_locale("en");
  EXPECT_EQ(credential_usage_count(data, kept), 3u);
}

TEST(CredentialPanel, KeyboardMovesStopAtTheEnds) {
  World w;
  const auto a = w.add("a", "root", CredentialKind::Password);
  const auto b = w.add("b", "root", CredentialKind::Password);
  const auto c = w.add("c", "root", CredentialKind::Key, "/x/k");
  CredentialPanel panel(w.store, &w.root);
  struct Step {
    bool next;
    hosts::Id want;
  };
  // Nothing selected: down takes the first row; the ends hold.
  const Step steps[] = {{true, a}, {false, a}, {true, b}, {true, c}, {true, c}, {false, b}};
  // The steps run on one panel, each starting from the selection the last one left: a, still a at
  // the top, b, c, still c at the bottom, then back to b.
  for (const auto& s : steps) {
    panel.move_credential_selection(s.next);
    EXPECT_EQ(testing::selected(panel), s.want);
  }
  // A second panel over the same store starts with no selection, as the selection belongs to the
  // panel and not to the store.
  CredentialPanel up(w.store, &w.root);
  up.move_credential_selection(false);
  EXPECT_EQ(testing::selected(up), c) << "nothing selected: up takes the last row";

  // A selection the search hides: down takes the first visible row (Enter still opens
  // the hidden one: workspace_panels_test.cpp).
  auto* search = ui::find_element<shared::TextInput>(&panel, "credential-search");
  // Hides the selected b. The kind label is what matches here, since c's path "/x/k" does not
  // contain "key".
  search->setText("key");  // only c
  panel.move_credential_selection(false);
  EXPECT_EQ(testing::selected(panel), c);
  // The letter is in neither c's name, user, kind label nor path, so the selected row is now the
  // hidden one.
  search->setText("b");
  EXPECT_EQ(testing::selected(panel), c) << "the search keeps the selection";
  panel.move_credential_selection(true);
  EXPECT_EQ(testing::selected(panel), b);

  search->setText("zzz");
  panel.move_credential_selection(true);
  EXPECT_EQ(testing::selected(panel), b) << "no rows: the keys change nothing";
}

TEST(CredentialPanel, NewCredentialsBecomeTheSelection) {
  World w;
  CredentialPanel panel(w.store, &w.root);
  auto* pages = panel.findChild<QStackedWidget*>();
  EXPECT_EQ(pages->currentWidget()->objectName(), "credential-empty");
  // The selection is read right after the update returns, so the panel must have handled the
  // notification by then.
  const auto first = w.add("first", "root", CredentialKind::Password);
  EXPECT_EQ(testing::selected(panel), first) << "the first notification that brings any";
  // Set before the next two are added, so that neither of them is listed when it becomes the
  // selection.
  ui::find_element<shared::TextInput>(&panel, "credential-search")->setText("first");
  hosts::Id two = 0, three = 0;
  // Both are added in one update, so the panel learns of two unknown ids at once and has to choose
  // between them.
  w.store->update([&](hosts::HostData& d) {
    two = hosts::add_credential(d, {"two", "root", std::nullopt, CredentialKind::Password});
    three = hosts::add_credential(d, {"three", "root", std::nullopt, CredentialKind::Password});
  });
  EXPECT_EQ(testing::selected(panel), three) << "the later in store order, though the search hides it";
  // This notifies the panel too, but brings no credential id that it has not seen, so nothing new
  // is selected.
  w.hosts_using(first, 1);
  EXPECT_EQ(testing::selected(panel), three) << "a change to a host keeps the selection";
  w.store->update([&](hosts::HostData& d) { hosts::remove_credential(d, two, false); });
  EXPECT_EQ(testing::selected(panel), three) << "deleting another keeps it";
  w.store->update([&](hosts::HostData& d) { hosts::remove_credential(d, three, false); });
  EXPECT_FALSE(testing::selected(panel)) << "deleting the selected clears it";
}

TEST(CredentialPanel, RowsClicksAndMenus) {
  World w;
  const auto pw = w.add("pw", "root", CredentialKind::Password);
  const auto key = w.add("key", "root", CredentialKind::Key, "/x/k");
  w.root.resize(300, 400);
  // Owned by root, which deletes it when the World goes.
  auto* panel = new CredentialPanel(w.store, &w.root);
  panel->resize(300, 400);
  w.root.show();
  auto* list = ui::find_element<shared::ListView>(panel, "credential-list");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->model()->rowCount(), 2);
  const QRect second = list->visualRect(list->model()->index(1, 0));
  // Sent to the viewport, because visualRect gives its coordinates there and the viewport is what
  // receives a list's mouse events.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(testing::selected(*panel), key);

  // Lists a menu's entries by object name, in order, with "-" for a separator. It deletes the
  // menu, so each call needs a freshly built one.
  auto entries = [](shared::Menu* menu) {
    std::vector<QString> out;
    for (auto* a : menu->actions()) out.push_back(a->isSeparator() ? QString("-") : a->objectName());
    delete menu;
    return out;
  };
  // A password credential has no key, so the entry for copying a public key is left out; the key
  // credential below has it.
  EXPECT_EQ(entries(panel->build_context_menu(pw)),
            (std::vector<QString>{"credential-menu-edit", "-", "credential-menu-delete"}));
  EXPECT_EQ(
      entries(panel->build_context_menu(key)),
      (std::vector<QString>{"credential-menu-edit", "credential-menu-copy-public-key", "-", "credential-menu-delete"}));
  EXPECT_EQ(entries(panel->build_context_menu(std::nullopt)),
            (std::vector<QString>{"credential-menu-new", "credential-menu-generate"}));
  // No credential has this id, as when one is deleted between the press and the building of the
  // menu.
  EXPECT_EQ(entries(panel->build_context_menu(999)),
            (std::vector<QString>{"credential-menu-new", "credential-menu-generate"}))
      << "a deleted target gives the panel's menu";
}

}  // namespace
}  // namespace korvane::credential
