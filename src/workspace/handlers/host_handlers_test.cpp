// The hosts handlers on a workspace of their own: what the confirmations say, what they
// delete, and records that are not there.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/handlers/host_handlers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/actions/action_binding.h"
#include "app/startup/data_dir.h"
#include "host/host_panel.h"
#include "host/quick_connect_list.h"
#include "hosts/data/store_ops.h"
#include "hosts/target/connection_target.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/notifications.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/workspace.h"
#include "workspace/shell/workspace_build.h"
#include "shared/testing/notices.h"

namespace korvane::workspace {
namespace {

using app::ActionId;

// Record ids travel in action payloads as unsigned numbers.
std::uint64_t u(hosts::Id id) {
  return static_cast<std::uint64_t>(id);
}

// Members are destroyed in reverse order, so the window goes first, then the environment variable
// is restored, and the temporary folder is removed last. Keep data and env above window, as the
// workspace built on it uses that folder.
struct Fixture {
  testsupport::TempDir data{"korvane-host-handlers"};
  testsupport::ScopedEnv env{"KORVANE_DATA_DIR", data.path().string()};
  QWidget window;
  Workspace* workspace = nullptr;
  hosts::Id group = 0, bastion = 0, web = 0, db = 0, outside = 0;

  Fixture() {
    // Fixed to English, because some tests compare with literal words such as "web and db" and "2
    // hosts".
    i18n::set_locale("en");
    auto loaded = startup::load_startup_settings();
    workspace =
        build_workspace({data.path(), loaded.store, nullptr, loaded.problem, {}, false}, program_wiring(), &window);
    // The starting store has one group, prod, with bastion and web in it, and db and outside at
    // the top level. web and db both jump through bastion, which also carries the one forward.
    // bastion is added first because the two routes need its id.
    workspace->hosts()->update([&](hosts::HostData& d) {
      group = hosts::add_group(d, "prod", std::nullopt);
      bastion = *hosts::add_host(d, input("bastion", group));
      auto via = input("web", group);
      via.route = hosts::RouteJump{{bastion}};
      web = *hosts::add_host(d, via);
      auto through = input("db", std::nullopt);
      through.route = hosts::RouteJump{{bastion}};
      db = *hosts::add_host(d, through);
      outside = *hosts::add_host(d, input("outside", std::nullopt));
      hosts::add_forward(
          d, hosts::ForwardDraft{std::nullopt, "127.0.0.1", 1080, bastion, "", hosts::ForwardKind::Dynamic, false});
    });
  }
  static hosts::HostInput input(const char* name, std::optional<hosts::Id> g) {
    hosts::HostInput in;
    in.name = name;
    in.address = "h.example";
    in.username = "root";
    in.group_id = g;
    return in;
  }
  void run(ActionId id, app::Payload payload) {
    // The action is sent from the dock, so the tests also cover the way from the dispatch to the
    // registered handler.
    ui::dispatch_action(workspace->dock(), app::action_value(id, payload));
  }
  shared::Dialog* dialog() const {
    // An answered dialog may still exist as a child of the workspace, so the search looks for one
    // whose outcome is still open.
    for (auto* d : workspace->findChildren<shared::Dialog*>())
      if (d != nullptr && d->outcome() == shared::Dialog::Outcome::Open) return d;
    return nullptr;
  }
  QString dialog_text() const {
    QString out;
    // This uses the open dialog without a check, so a test must assert dialog() before it calls
    // this.
    for (auto* label : dialog()->findChildren<QLabel*>()) out += label->text() + "\n";
    return out;
  }
};

TEST(HostHandlers, DeletingAJumpHostNamesItsUsersAndTheirRoutesKeepTheMarker) {
  Fixture f;
  f.run(ActionId::DeleteHost, app::RecordId{u(f.bastion)});
  ASSERT_TRUE(f.dialog());
  const QString text = f.dialog_text();
  // The single forward takes the ".one" text and the two jump users take ".other", which checks
  // the choice of plural as well as the numbers.
  EXPECT_TRUE(text.contains(i18n::localize("host.delete.forwards.one", {{"count", "1"}}))) << text.toStdString();
  EXPECT_TRUE(text.contains(i18n::localize("host.delete.jump_users.other", {{"count", "2"}}))) << text.toStdString();
  // The names follow the store order, and web was added before db.
  EXPECT_TRUE(text.contains(i18n::localize("host.delete.jump_user_names", {{"names", "web and db"}})))
      << text.toStdString();
  EXPECT_TRUE(f.workspace->hosts()->find_host(f.bastion)) << "nothing goes before the answer";
  f.dialog()->confirm();
  const auto& d = f.workspace->hosts()->data();
  EXPECT_FALSE(d.find_host(f.bastion));
  EXPECT_TRUE(d.forwards.empty());
  // The chain keeps its length of 1 after the deletion, but the hop no longer has an id. Dropping
  // the hop would turn the route into one without bastion.
  const auto& chain = std::get<hosts::RouteJump>(d.find_host(f.web)->route).chain;
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_FALSE(chain[0]) << "the hop stays, marked deleted";
  auto plan = hosts::ssh_target_of(d, *d.find_host(f.web));
  ASSERT_TRUE(plan);
  EXPECT_TRUE(std::get<ssh::JumpRoute>(plan->route).hops.at(0).deleted()) << "the connection says so";
}

TEST(HostHandlers, DeletingAGroupCountsWhatGoesWithItAndCancelKeepsIt) {
  Fixture f;
  f.run(ActionId::DeleteGroup, app::RecordId{u(f.group)});
  ASSERT_TRUE(f.dialog());
  const QString text = f.dialog_text();
  // prod has no subgroups, so the contents name hosts alone: bastion and web.
  EXPECT_TRUE(text.contains(i18n::localize("host.delete_group.contents", {{"items", "2 hosts"}})))
      << text.toStdString();
  // web jumps through bastion too, but it goes with the group, so just db is counted.
  EXPECT_TRUE(text.contains(i18n::localize("host.delete_group.jump_users.one", {{"count", "1"}})))
      << text.toStdString();
  f.dialog()->cancel();
  // The four hosts of the fixture are all still there after the cancel.
  EXPECT_EQ(f.workspace->hosts()->data().hosts.size(), 4u);
}

TEST(HostHandlers, RecordsThatAreNotThereDoNothing) {
  Fixture f;
  // An unchanged revision at the end shows that none of the actions updated the store, which a
  // check of single records could miss.
  const auto before = f.workspace->hosts()->revision();
  // The list also includes terminal, credential and connection actions, which host_handlers.cpp
  // does not register.
  for (ActionId id : {ActionId::DeleteHost, ActionId::DeleteGroup, ActionId::DuplicateHost, ActionId::RenameGroup,
                      ActionId::NewChildGroup, ActionId::DeleteCredential, ActionId::DeleteSnippet,
                      ActionId::DeleteSnippetCategory, ActionId::ExportGroupSshConfig, ActionId::RevealHost,
                      ActionId::ConnectGroup, ActionId::CloseTerminal, ActionId::ReconnectTerminal}) {
    // 999 is far above the ids of the few records in the fixture's new store.
    f.run(id, app::RecordId{999});
    EXPECT_FALSE(f.dialog()) << app::full_name(id);
  }
  EXPECT_EQ(f.workspace->hosts()->revision(), before);
  EXPECT_TRUE(f.workspace->dock()->panels().empty());
}

// Copying a host's address or id puts it on the clipboard and says so; an id that names no
// host leaves both alone.
TEST(HostHandlers, CopyingAnAddressOrIdTellsWhatWasCopied) {
  Fixture f;
  // Reads the messages of the notices shown at the moment of the call, so it is called again after
  // each action.
  const auto toasts = [&] {
    QStringList out;
    for (const auto* toast : shared::testing::toasts(shared::notification_area(&f.window)))
      out << toast->notification().message;
    return out;
  };
  const std::string public_id = f.workspace->hosts()->find_host(f.web)->public_id;
  ASSERT_FALSE(public_id.empty());
  const struct {
    ActionId action;
    QString copied;
    QString notice;
  } cases[] = {
      {ActionId::CopyHostAddress, "h.example", "Copied h.example"},
      {ActionId::CopyHostId, QString::fromStdString(public_id), QString::fromStdString("Copied ID " + public_id)},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that text left by the case before cannot pass for a fresh copy.
    QApplication::clipboard()->setText("before");
    // The unknown id goes first, while no notice of this case exists yet; the same notice is then
    // expected for the real host.
    f.run(c.action, app::RecordId{999});
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << app::full_name(c.action);
    EXPECT_FALSE(toasts().contains(c.notice));
    f.run(c.action, app::RecordId{u(f.web)});
    EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << app::full_name(c.action);
    EXPECT_TRUE(toasts().contains(c.notice)) << toasts().join(" | ").toStdString();
  }
}

TEST(HostHandlers, MovesAndCopiesShowUpSelectedInThePanel) {
  Fixture f;
  // outside starts without a group and is dropped into prod. The panel must then have it selected
  // under the same id, since a move creates no new host.
  f.run(ActionId::MoveHostNode, app::MoveNode{{1, u(f.outside)}, {app::DropPlaceKind::IntoGroup, 0, u(f.group)}});
  EXPECT_EQ(f.workspace->hosts()->find_host(f.outside)->group_id, f.group);
  EXPECT_EQ(f.workspace->host_panel()->selected(), (hosts::HostNode{hosts::HostNodeKind::Host, f.outside}));
  f.run(ActionId::DuplicateHost, app::RecordId{u(f.web)});
  const auto& hosts = f.workspace->hosts()->data().hosts;
  // The fixture's 4 hosts and the copy make 5.
  ASSERT_EQ(hosts.size(), 5u);
  // The copy gets a new id, so it is found by its name, which the English text builds from "web".
  const auto copy = std::find_if(hosts.begin(), hosts.end(), [](const hosts::Host& h) { return h.name == "web copy"; });
  ASSERT_NE(copy, hosts.end());
  EXPECT_EQ(f.workspace->host_panel()->selected(), (hosts::HostNode{hosts::HostNodeKind::Host, copy->id}));
}

TEST(HostHandlers, RevealHostShowsTheHostsPageAndOpensTheGroupsAboveIt) {
  Fixture f;
  hosts::Id inner = 0, deep = 0;
  // edge sits two levels deep, in eu inside prod, and all groups are then collapsed. Revealing it
  // has to open both.
  f.workspace->hosts()->update([&](hosts::HostData& d) {
    inner = hosts::add_group(d, "eu", f.group);
    deep = *hosts::add_host(d, Fixture::input("edge", inner));
    hosts::set_all_groups_expanded(d, false);
  });
  // Starting from another page makes the switch to the hosts page visible to the test.
  f.workspace->chrome().show_sidebar_page(SidebarPage::Credentials);
  f.run(ActionId::RevealHost, app::RecordId{u(deep)});
  EXPECT_EQ(f.workspace->chrome().current_sidebar_page(), SidebarPage::Hosts);
  for (hosts::Id g : {f.group, inner})
    for (const auto& group : f.workspace->hosts()->data().groups)
      if (group.id == g) {
        EXPECT_TRUE(group.expanded) << group.name;
      }
  EXPECT_EQ(f.workspace->host_panel()->selected(), (hosts::HostNode{hosts::HostNodeKind::Host, deep}));
}

TEST(HostHandlers, FindAHostListsTheSavedHostsAndConnectsTheChosenOne) {
  Fixture f;
  hosts::Id loop = 0;
  f.workspace->hosts()->update([&](hosts::HostData& d) {
    auto in = Fixture::input("loop", std::nullopt);
    // A loopback address keeps the connection that the choice starts on this machine.
    in.address = "127.0.0.1";
    in.port = 9;
    loop = *hosts::add_host(d, in);
  });
  // An empty search matches the 4 hosts of the fixture and loop. The next line shows that spaces
  // around the text and upper or lower case do not matter.
  EXPECT_EQ(host::quick_connect_matches(f.workspace->hosts()->data(), "").size(), 5u);
  EXPECT_EQ(host::quick_connect_matches(f.workspace->hosts()->data(), " LOOP "), (std::vector<hosts::Id>{loop}));
  EXPECT_TRUE(host::quick_connect_matches(f.workspace->hosts()->data(), "nothing-like-it").empty());

  f.run(ActionId::QuickConnect, std::monostate{});
  // The dialog may be deleted when it closes, so it is held by a QPointer and checked again after
  // the key press.
  QPointer<shared::Dialog> list = ui::find_element<shared::Dialog>(&f.window, "quick-connect-list");
  ASSERT_NE(list, nullptr);
  auto* search = ui::find_element<shared::TextInput>(list, "quick-connect-search");
  auto* rows = ui::find_element<shared::ListView>(list, "quick-connect-hosts");
  ASSERT_NE(search, nullptr);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->model()->rowCount(), 5);
  search->setText("zzz");
  EXPECT_EQ(rows->model()->rowCount(), 0);
  // isVisibleTo asks about the label within the list, which works even though the test never shows
  // the window itself.
  EXPECT_TRUE(ui::find_element<QWidget>(list, "quick-connect-no-matches")->isVisibleTo(list));
  search->setText("loop");
  ASSERT_EQ(rows->model()->rowCount(), 1);
  // Return is pressed in the search field, not in the list, and still takes the one row left.
  QTest::keyClick(search, Qt::Key_Return);
  if (const shared::Dialog* const live = list.data()) {
    EXPECT_EQ(live->outcome(), shared::Dialog::Outcome::Cancelled) << "the list closes";
  }
  // No terminal was open before, so the chosen host is expected in terminal panel 1.
  auto* tab = f.workspace->terminal_panel(1);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->host().id, loop);
}

}  // namespace
}  // namespace korvane::workspace
