// The left sidebar's panels in the window: what their rows, keys and menus send reaches
// the workspace, which connects, moves, copies, imports, edits and deletes.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "credential/credential_panel.h"
#include "host/host_panel.h"
#include "host/host_tree_model.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/menu.h"
#include "shared/testing/widget_testing.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/workspace.h"
#include "host/testing/host_panel_rows.h"
#include "credential/testing/credential_panel_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;
namespace fs = std::filesystem;
using hosts::HostNodeKind;

int row_of(host::HostPanel& panel, hosts::HostNode node) {
  const auto rows = host::testing::host_rows(panel);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].node == node) return static_cast<int>(i);
  return -1;
}

// Whether the credential dialog holds the credential of that name.
bool edits(const shared::Dialog* dialog, const char* name) {
  const auto inputs = dialog->findChildren<shared::TextInput*>();
  return std::any_of(inputs.begin(), inputs.end(), [&](const shared::TextInput* i) { return i->text() == name; });
}

// The menu a panel opens for a right click, once it shows.
shared::Menu* menu_of(QWidget* panel, const char* id) {
  shared::Menu* menu = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        for (auto* m : panel->findChildren<shared::Menu*>(QString::fromLatin1(id)))
          if (m->isVisible()) menu = m;
        return menu != nullptr;
      },
      5000);
  return menu;
}

class WorkspacePanels : public ::testing::Test {
 protected:
  // The program's keys, as at its start.
  static void SetUpTestSuite() { app::shortcuts::init_shortcuts(); }
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(home_.path() / ".ssh");
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
    w_ = built_->workspace;
  }
  testsupport::TempDir data_{"korvane-panels-workspace"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  std::unique_ptr<TestWorkspace> built_;
  Workspace* w_ = nullptr;
};

// The empty list's import entry opens the import of known hosts; on a filled list,
// Enter on a host connects it in a new terminal tab, a drop onto a group moves the host
// there, and the copy entry puts the address on the clipboard.
TEST_F(WorkspacePanels, TheHostPanelsRowsMenusAndDropsReachTheWorkspace) {
  std::ofstream(home_.path() / ".ssh" / "known_hosts")
      << "db.lan ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f\n";
  host::HostPanel* panel = w_->host_panel();
  ASSERT_NE(panel, nullptr);
  auto* empty = ui::find_element<QWidget>(panel, "host-empty");
  ASSERT_TRUE(empty && empty->isVisible());
  Q_EMIT empty->customContextMenuRequested(empty->rect().center());
  shared::Menu* menu = menu_of(panel, "host-menu");
  ASSERT_NE(menu, nullptr);
  ui::find_element<QAction>(menu, "host-menu-import-known-hosts")->trigger();
  menu->close();
  shared::Dialog* import = shown_dialog("import-dialog");
  ASSERT_NE(import, nullptr) << "the known hosts' import opened";
  EXPECT_EQ(import->windowTitle(), i18n::localize("host.import.title.known_hosts"));
  import->cancel();

  hosts::Id prod = 0, a = 0, b = 0;
  w_->hosts()->update([&](hosts::HostData& d) {
    prod = hosts::add_group(d, "prod", std::nullopt);
    // Port 1 refuses: the terminal tab stays without a connection.
    auto draft = hosts::new_host_draft("127.0.0.1", 1, "nobody", true, std::nullopt);
    draft.name = "a";
    a = *hosts::add_host(d, draft);
    draft.name = "b";
    draft.address = "192.0.2.7";
    b = *hosts::add_host(d, draft);
  });
  auto* tree = host::testing::tree(*panel);
  tree->setCurrentIndex(host::testing::model(*panel)->index(row_of(*panel, {HostNodeKind::Host, a}), 0));
  built_->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built_->window));
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Return);
  const auto front = w_->active_tab();
  ASSERT_TRUE(front && front->kind == app::TabKind::RemoteTerminal);
  ASSERT_NE(w_->terminal_panel(front->id), nullptr);
  EXPECT_EQ(w_->terminal_panel(front->id)->host().id, static_cast<std::uint64_t>(a));

  // The real drop path: the drag value of one row dropped on the group's row.
  auto* model = host::testing::model(*panel);
  std::unique_ptr<QMimeData> mime(model->mimeData({model->index(row_of(*panel, {HostNodeKind::Host, b}), 0)}));
  ASSERT_TRUE(mime);
  model->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, model->index(row_of(*panel, {HostNodeKind::Group, prod}), 0));
  EXPECT_EQ(w_->hosts()->find_host(b)->group_id, prod);
  EXPECT_EQ(panel->selected(), (hosts::HostNode{HostNodeKind::Host, b})) << "the moved host is shown";

  QApplication::clipboard()->clear();
  const QRect cell = tree->visualRect(model->index(row_of(*panel, {HostNodeKind::Host, b}), 0));
  Q_EMIT tree->customContextMenuRequested(cell.center());
  menu = menu_of(panel, "host-menu");
  ASSERT_NE(menu, nullptr);
  auto* copy = ui::find_element<QAction>(menu, "host-menu-copy-address");
  ASSERT_NE(copy, nullptr);
  copy->trigger();
  menu->close();
  EXPECT_EQ(QApplication::clipboard()->text(), "192.0.2.7");
}

// A double click on a credential opens it for editing, Enter edits the selected one even
// where the search hides it, and the menu's Delete asks and then deletes it from the store.
TEST_F(WorkspacePanels, TheCredentialPanelsRowsKeysAndMenuReachTheWorkspace) {
  hosts::Id pw = 0, key = 0;
  w_->hosts()->update([&](hosts::HostData& d) {
    pw = hosts::add_credential(d, {"pw", "root", std::nullopt, hosts::CredentialKind::Password});
    key = hosts::add_credential(d, {"key", "root", "/x/k", hosts::CredentialKind::Key});
  });
  w_->chrome().show_sidebar_page(SidebarPage::Credentials);
  auto* panel =
      dynamic_cast<credential::CredentialPanel*>(w_->chrome().sidebar()->page_panel(SidebarPage::Credentials));
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 5000));
  auto* list = ui::find_element<shared::ListView>(panel, "credential-list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 2);
  const QRect second = list->visualRect(list->model()->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(credential::testing::selected(*panel), key);
  // A while in which the dialog, were it opened, would show.
  EXPECT_EQ(shown_dialog("credential-dialog", 5000), nullptr) << "a click only selects";
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
  shared::Dialog* edit = shown_dialog("credential-dialog");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edits(edit, "key")) << "the double-clicked credential";
  edit->cancel();

  // A selection the search hides is still the one Enter opens.
  auto* search = ui::find_element<shared::TextInput>(panel, "credential-search");
  ASSERT_NE(search, nullptr);
  search->setText("pw");
  panel->edit_selected_credential();
  edit = shown_dialog("credential-dialog");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edits(edit, "key")) << "the hidden selection";
  edit->cancel();
  search->setText("");

  auto* menu = panel->build_context_menu(key);
  menu->actions().back()->trigger();
  delete menu;
  shared::Dialog* ask = shown_dialog("credential-delete-dialog");
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  EXPECT_EQ(w_->hosts()->data().find_credential(key), nullptr);
  EXPECT_NE(w_->hosts()->data().find_credential(pw), nullptr);
}

}  // namespace
}  // namespace korvane::workspace
