// The forwards page over a real hosts store and manager: the rows the search lists, the
// three empty states, the selection the keys, clicks and the switch leave, and both menus'
// entries. What its controls send is clicked through the workspace (see the workspace's
// dialog tests).
#include "forward/qt/forward_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>

#include "app/shortcuts/default_key_bindings.h"
#include "forward/qt/forward_row_delegate.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/menu.h"
#include "ui/element_id.h"
#include "ui/keymap/key_dispatcher.h"
#include "ui/keymap/keymap.h"
#include "forward/qt/testing/forward_panel_watch.h"

namespace korvane::forward {
namespace {

// Members are destroyed in reverse order, so root goes before the manager and the manager before
// the store it reads. Each test declares its panel after the World: the panel then dies first and
// leaves its parent, where a panel outliving root would be deleted by it although it stands on the
// stack.
struct World {
  std::shared_ptr<host::HostStore> store;
  std::unique_ptr<ForwardManager> manager;
  QWidget root;
  hosts::Id host = 0;

  World() {
    i18n::set_locale("en");
    store = std::make_shared<host::HostStore>(hosts::empty_hosts_data());
    // The lambda asks the store for its data at each call, so the manager sees hosts and forwards
    // added later. It captures this, which ties the manager to this World's address. The last
    // argument drops whatever function it is given without running it.
    manager = std::make_unique<ForwardManager>([this]() -> const hosts::HostData& { return store->data(); }, nullptr,
                                               [](std::function<void()>) {});
  }
  void add_ssh_host() {
    // The host's id is passed out through update and kept for the forwards made later. The
    // dereference relies on add_host accepting the draft.
    host = store->update([](hosts::HostData& d) {
      auto draft = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
      draft.name = "prod";
      return *hosts::add_host(d, draft);
    });
  }
  // Needs add_ssh_host first, since host is 0 until then. An empty name is allowed, and the row's
  // title is then made from the port and the target.
  hosts::Id add(std::string name, std::uint16_t port, std::string target = "db.internal") {
    return store->update([&](hosts::HostData& d) {
      hosts::ForwardDraft draft;
      draft.host_id = host;
      draft.name = name;
      draft.bind_host = "127.0.0.1";
      draft.bind_port = port;
      draft.target = hosts::ForwardTarget{target, 5432};
      return *hosts::add_forward(d, draft);
    });
  }
};

// Keeps the order of the rows, so a comparison checks sorting as well as filtering.
std::vector<hosts::Id> ids(const ForwardPanel& panel) {
  std::vector<hosts::Id> out;
  for (const auto& r : testing::rows(panel)) out.push_back(r.id);
  return out;
}

// Pages are told apart by object name, so the tests depend on those names and not on the order of
// the stack.
QString page(ForwardPanel& panel) {
  return panel.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

TEST(ForwardPanel, TheSearchAndTheThreeEmptyStates) {
  World w;
  ForwardPanel panel(w.store, w.manager.get(), &w.root);
  w.root.resize(400, 500);
  w.root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
  EXPECT_EQ(page(panel), "forward-no-hosts");
  w.store->update([](hosts::HostData& d) {
    auto telnet = hosts::new_telnet_draft();
    telnet.name = telnet.address = "switch";
    (void)hosts::add_host(d, telnet);
  });
  EXPECT_EQ(page(panel), "forward-no-hosts") << "a telnet host carries no forward";
  w.add_ssh_host();
  EXPECT_EQ(page(panel), "forward-empty");

  // Left unnamed on purpose of the later title check; its target is the only text here that
  // contains "db".
  const hosts::Id db = w.add("", 8080);
  const hosts::Id web = w.add("web", 8081, "web.internal");
  EXPECT_EQ(page(panel), "forward-list");
  auto* search = panel.findChild<shared::TextInput*>("forward-search");
  // " DB " finds only the first forward, so the search ignores case and outer spaces, and three
  // spaces count as no search. "prod" is the name of the host, which both forwards share. The last
  // case clears the field, which the row checks below rely on to find the unnamed forward at index
  // 0.
  struct Case {
    const char* text;
    std::vector<hosts::Id> ids;
    const char* page;
  } cases[] = {
      {" DB ", {db}, "forward-list"},    {"   ", {db, web}, "forward-list"}, {"prod", {db, web}, "forward-list"},
      {"zzz", {}, "forward-no-matches"}, {"", {db, web}, "forward-list"},
  };
  for (const auto& c : cases) {
    // The rows are read straight after the text is set, so the page has to refresh within this
    // call and not on a later turn of the event loop.
    search->setText(c.text);
    EXPECT_EQ(ids(panel), c.ids) << c.text;
    EXPECT_EQ(page(panel), c.page) << c.text;
  }
  // A forward the manager never ran reads as stopped and offers Start.
  auto* list = panel.findChild<shared::ListView*>("forward-list");
  EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), "8080 → db.internal:5432, Stopped");
  EXPECT_EQ(list->model()->index(0, 0).data(ForwardRowsModel::SwitchTextRole).toString(), "Start");
}

TEST(ForwardPanel, NewForwardsAreSelectedAndTheKeysMoveWithoutWrapping) {
  ui::install_key_dispatcher();
  // The keymap is shared by the whole process, so bindings left by another test are cleared before
  // the defaults are bound.
  ui::app_keymap().clear();
  ui::app_keymap().bind(app::shortcuts::default_key_bindings());
  World w;
  w.add_ssh_host();
  // The panel is made before the forwards, which is what makes them new to it. Forwards that exist
  // already are not selected, as the next test shows.
  ForwardPanel panel(w.store, w.manager.get(), &w.root);
  const hosts::Id a = w.add("a", 8001);
  EXPECT_EQ(testing::selected(panel), a) << "a forward made while the page exists";
  std::vector<hosts::Id> three;
  // All three are added in one update, so the panel meets several unknown ids in a single change.
  w.store->update([&](hosts::HostData& d) {
    for (std::uint16_t port : {8002, 8003, 8004}) {
      hosts::ForwardDraft draft{hosts::ForwardTarget{"x", 1}, "127.0.0.1", port, w.host, "n", {}, false};
      three.push_back(*hosts::add_forward(d, draft));
    }
  });
  EXPECT_EQ(testing::selected(panel), three.back()) << "of several at once, the last";

  w.root.resize(400, 500);
  w.root.show();
  // setFocus takes effect only in an active window, so the window is activated and waited for
  // before the list is focused.
  w.root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root));
  auto* list = panel.findChild<shared::ListView*>("forward-list");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(testing::selected(panel), three.back()) << "Down on the last row stays";
  // There are four rows and the last is selected: three presses reach the first row and the other
  // two press against the edge.
  for (int i = 0; i < 5; ++i) QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(testing::selected(panel), a) << "Up on the first row stays";
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(testing::selected(panel), three[0]);

  // The search hides the selection: Down takes the first row shown.
  panel.findChild<shared::TextInput*>("forward-search")->setText("8004");
  // The selected forward has port 8002, so the search for 8004 hides it and leaves one row, which
  // is the last forward added.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(testing::selected(panel), three.back());
  // This deletes the only row shown while the search still reads 8004, so the list is empty for
  // the next key press although other forwards remain.
  w.store->update([&](hosts::HostData& d) { (void)hosts::delete_forward(d, three.back()); });
  EXPECT_EQ(testing::selected(panel), std::nullopt) << "its forward is gone";
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(testing::selected(panel), std::nullopt) << "no rows to move to";
}

// Tabbing onto the list shows no row selected, so none is (Enter would start it): the
// first Down takes the first row.
TEST(ForwardPanel, FocusingTheListSelectsNothing) {
  ui::install_key_dispatcher();
  ui::app_keymap().clear();
  ui::app_keymap().bind(app::shortcuts::default_key_bindings());
  World w;
  w.add_ssh_host();
  const hosts::Id a = w.add("a", 8001);
  (void)w.add("b", 8002);
  // Both forwards exist before the panel, so neither counts as new and the selection starts empty.
  ForwardPanel panel(w.store, w.manager.get(), &w.root);
  w.root.resize(400, 500);
  w.root.show();
  w.root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.root));
  auto* search = panel.findChild<shared::TextInput*>("forward-search");
  auto* list = panel.findChild<shared::ListView*>("forward-list");
  search->setFocus();
  QTest::keyClick(search, Qt::Key_Tab);
  ASSERT_TRUE(list->hasFocus());
  EXPECT_EQ(testing::selected(panel), std::nullopt);
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(testing::selected(panel), a);
  // The panel keeps an id and the view keeps its own selection model; both have to name the same
  // row.
  EXPECT_TRUE(list->selectionModel()->isSelected(list->model()->index(0, 0)));
}

TEST(ForwardPanel, TheSwitchLeavesTheSelectionAndTheMenusListTheirEntries) {
  World w;
  w.add_ssh_host();
  const hosts::Id a = w.add("a", 8001);
  const hosts::Id b = w.add("b", 8002);
  ForwardPanel panel(w.store, w.manager.get(), &w.root);
  w.root.resize(400, 500);
  w.root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.root));
  auto* list = panel.findChild<shared::ListView*>("forward-list");
  // visualRect answers in viewport coordinates, which is why the clicks below go to the viewport
  // and not to the list. The window must be shown first so that the rows are laid out.
  const QRect second = list->visualRect(list->model()->index(1, 0));
  ASSERT_TRUE(second.isValid());
  const auto before = testing::selected(panel);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ForwardRowDelegate::switch_rect(second).center());
  EXPECT_EQ(testing::selected(panel), before) << "the switch does not select";
  QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next press is a click of its own
  // A quarter of the width left of the centre, such as x = 100 in a row 400 wide, is far from the
  // switch at the right edge.
  const QPoint body = second.center() - QPoint(second.width() / 4, 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, body);
  EXPECT_EQ(testing::selected(panel), b);

  struct MenuCase {
    std::optional<hosts::Id> target;
    std::vector<QString> items;
  } menus[] = {
      {std::nullopt, {"forward-menu-new"}},
      {a, {"forward-menu-start", "", "forward-menu-edit", "", "forward-menu-delete"}},
  };
  for (const auto& m : menus) {
    // The caller owns the menu that is built, so each round frees its own.
    std::unique_ptr<shared::Menu> menu(panel.build_context_menu(m.target));
    std::vector<QString> got;
    // A separator is recorded as an empty string, so the expected lists fix the grouping of the
    // entries as well as their order.
    for (QAction* action : menu->actions()) got.push_back(action->isSeparator() ? QString() : action->objectName());
    EXPECT_EQ(got, m.items);
  }
}

// The narrowest row width at which the title is drawn whole: its pixels then match those of
// a row wide enough for anything.
int narrowest_whole_title(const ForwardRowData& data) {
  // The model keeps a pointer to this vector, so the vector is declared first and outlives it.
  std::vector<ForwardRowData> rows{data};
  ForwardRowsModel model(&rows, nullptr);
  shared::ListView view("rows");
  view.setModel(&model);
  ForwardRowDelegate delegate(&model, {}, nullptr);
  const QModelIndex index = model.index(0, 0);
  const auto draw = [&](int width) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // initFrom does not set the widget, and paint draws the background through that widget's
    // style.
    option.widget = &view;
    option.rect = QRect(0, 0, width, 60);
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill two drawings could differ where
    // nothing was painted.
    image.fill(Qt::black);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
  };
  // The title's band: the upper part of the row, from the left edge to its last inked column.
  const QImage wide = draw(800);
  // Column 400 near the top edge is taken as plain background, so the title must end well before
  // it.
  const QRgb ground = wide.pixel(wide.width() / 2, 2);
  int right = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 400; ++x)
      if (wide.pixel(x, y) != ground) right = std::max(right, x);
  // The band also holds the kind icon, but not the state icon and the switch, which stand near
  // column 800 and move with the width.
  const QRect band(0, 0, right + 1, 25);
  // Steps of two pixels make the result exact only to two. A row narrower than the band cannot
  // match, as copy fills the part outside the image with transparent pixels.
  for (int width = 120; width < 800; width += 2)
    if (draw(width).copy(band) == wide.copy(band)) return width;
  return 800;
}

// The count's room is taken only while a count is drawn: without one, a longer title fits.
TEST(ForwardRows, ATitleUsesTheRoomOfACountThatIsNotThere) {
  i18n::set_locale("en");
  ForwardRowData row{"23020 → 127.0.0.1:23029", "Local · lab", std::nullopt, status::Stopped{}, 1,
                     hosts::ForwardKind::Local};
  const int stopped = narrowest_whole_title(row);
  // Running with no connections changes the state icon but not the room for the text, so the two
  // widths must be equal.
  row.status = status::Running{0};
  EXPECT_EQ(narrowest_whole_title(row), stopped) << "no count while no connection is open";
  row.status = status::Running{3};
  EXPECT_LT(stopped, narrowest_whole_title(row));
}

}  // namespace
}  // namespace korvane::forward
