// The explorer in the window, against this computer's files (the trash under a temporary
// XDG_DATA_HOME) and a loopback sshd: the name, delete, properties and open-folder dialogs
// that its commands open, sync browsing and the find window. What each answers goes back
// through the workspace's own route to the explorer it came from, so these also prove
// that the explorer sits where the workspace hears it.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/loopback_explorer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "editor/editor_panel.h"
#include "explorer/file_icons.h"
#include "explorer/qt/file_icon.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/find_window.h"
#include "explorer/qt/found_name_delegate.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/elided_label.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/notifications.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/editor_tabs.h"
#include "shared/testing/notices.h"
#include "explorer/qt/testing/file_pane_watch.h"
#include "explorer/qt/testing/find_window_watch.h"
#include "explorer/testing/find_ids_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;

namespace fs = std::filesystem;
using K = app::ExplorerCommandKind;
using explorer::ConnectionState;
using View = explorer::qt::ExplorerPanel;
using explorer::SelectMode;
using explorer::qt::FilePane;

std::vector<std::string> shown(const FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
  return out;
}

app::ExplorerCommand command(K kind, app::PaneSide side) {
  app::ExplorerCommand c;
  c.kind = kind;
  c.side = side;
  return c;
}

bool listed(const FilePane& pane, const std::string& path) {
  return QTest::qWaitFor([&] { return pane.path() == path && !explorer::qt::testing::loading(pane); }, 15000);
}

bool connected(const View& panel) {
  return QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 20000);
}

class WorkspaceExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(local_ / "folder");
    std::ofstream(local_ / "old.txt") << "o";
    std::ofstream(local_ / "keep.txt") << "k";
  }
  // The window; this computer's side of its explorers starts in `local_`, the home.
  Workspace& build(bool apply_settings = false) {
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800}, apply_settings);
    return *built_->workspace;
  }
  // The server's host key and the user's key to it, known before the window starts.
  void trust(const testsupport::SshdServer& server) { trust_loopback_server(server, local_, data_.path()); }
  // An SFTP tab of a saved host of the server, connected.
  ExplorerTab* connected_tab(Workspace& w, const testsupport::SshdServer& server, const char* name = "loopback") {
    ExplorerTab* tab = open_sftp_tab(w, add_loopback_host(w, server, name));
    if (!tab || !connected(tab->view())) return nullptr;
    return tab;
  }
  bool go(ExplorerTab& tab, app::PaneSide side, const fs::path& folder) {
    app::ExplorerCommand c = command(K::GoTo, side);
    c.path = folder.string();
    send_command(tab, c);
    FilePane& pane = side == app::PaneSide::Remote ? tab.view().remote_pane() : tab.view().local_pane();
    return listed(pane, folder.string());
  }

  testsupport::TempDir dir_{"korvane-explorer-workspace"};
  // GIO reads XDG_DATA_HOME once per process; every trash of this program goes here.
  testsupport::ScopedEnv data_home_{"XDG_DATA_HOME", (dir_.path() / "share").string()};
  fs::path local_ = fs::canonical(dir_.path()) / "local";
  testsupport::ScopedEnv env_home_{"HOME", local_.string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::TempDir data_{"korvane-explorer-data"};
  std::unique_ptr<TestWorkspace> built_;
};

// A local terminal's Files tool starts no worker and shows its one pane; Delete asks
// first, names the item, and sends it to the trash; a cancelled question deletes nothing
// and gives the focus back to the list.
TEST_F(WorkspaceExplorer, TheLocalToolDeletesIntoTheTrashAfterAsking) {
  Workspace& w = build();
  ExplorerTab* tool = open_local_files_tool(w);
  ASSERT_NE(tool, nullptr);
  View& panel = tool->view();
  EXPECT_EQ(panel.connection_number(), 0u);
  EXPECT_TRUE(panel.local_pane().isVisibleTo(w.window()));
  EXPECT_FALSE(panel.remote_pane().isVisibleTo(w.window()));
  EXPECT_EQ(panel.findChild<QSplitter*>(), nullptr);
  ASSERT_TRUE(listed(panel.local_pane(), local_.string())) << panel.local_pane().path();
  EXPECT_EQ(shown(panel.local_pane()), (std::vector<std::string>{"..", "folder", "keep.txt", "old.txt"}));

  panel.local_pane().click_row("old.txt", SelectMode::Plain);
  panel.focus_target()->setFocus();
  send_command(*tool, command(K::Delete, app::PaneSide::Local));
  shared::Dialog* ask = shown_dialog("delete-dialog");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), QString::fromUtf8("Delete \u201Cold.txt\u201D?"));
  ask->cancel();
  EXPECT_TRUE(fs::exists(local_ / "old.txt"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel.focus_target(); }, 2000));

  send_command(*tool, command(K::Delete, app::PaneSide::Local));
  ask = shown_dialog("delete-dialog");
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(local_ / "old.txt"); }, 10000));
  EXPECT_TRUE(fs::exists(dir_.path() / "share" / "Trash" / "files" / "old.txt"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(panel.local_pane()).size() == 3; }, 10000));
  // The remote side of a local tool takes no command.
  send_command(*tool, command(K::Delete, app::PaneSide::Remote));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The name dialog keeps an invalid name open with the rule's reason; a good name makes the
// item, which is the cursor's row once listed and opens in an editor tab; rename starts
// from the item's name.
TEST_F(WorkspaceExplorer, TheNameDialogRefusesThenCreatesAndRenames) {
  Workspace& w = build();
  ExplorerTab* tool = open_local_files_tool(w);
  ASSERT_NE(tool, nullptr);
  FilePane& pane = tool->view().local_pane();
  ASSERT_TRUE(listed(pane, local_.string()));
  auto type_and_commit = [](shared::Dialog* d, const QString& text) {
    ui::find_element<shared::TextInput>(d, "entry-name")->setText(text);
    d->confirm();
    return d->outcome();
  };

  app::ExplorerCommand make = command(K::New, app::PaneSide::Local);
  make.entry = app::NewEntryKind::File;
  send_command(*tool, make);
  QPointer<shared::Dialog> name = shown_dialog("name-dialog");
  ASSERT_NE(name.data(), nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(name, "entry-name")->text(), "New file.txt");
  for (const char* refused : {"   ", "..", "a/b", "keep.txt"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(type_and_commit(name, refused), shared::Dialog::Outcome::Open);
  }
  // A second request while the dialog is open does nothing.
  send_command(*tool, make);
  EXPECT_EQ(type_and_commit(name, " spaced.txt "), shared::Dialog::Outcome::Confirmed);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_regular_file(local_ / " spaced.txt "); }, 10000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pane.cursor_entry() && pane.cursor_entry()->name == " spaced.txt "; }, 10000));
  // The new file opens for editing, in one editor tab.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.dock_tabs().panels().editors().size() == 1; }, 15000));
  editor::EditorPanel* editor = editor_panel(w, w.dock_tabs().panels().editors().begin()->first);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->path_text().endsWith(QString::fromStdString((local_ / " spaced.txt ").string())))
      << editor->path_text().toStdString();

  send_command(*tool, command(K::Rename, app::PaneSide::Local));
  name = shown_dialog("name-dialog");
  ASSERT_NE(name.data(), nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(name, "entry-name")->text(), " spaced.txt ");
  EXPECT_EQ(type_and_commit(name, " spaced.txt "), shared::Dialog::Outcome::Open) << "unchanged";
  EXPECT_EQ(type_and_commit(name, "Keep.txt"), shared::Dialog::Outcome::Confirmed) << "letter case counts";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(local_ / "Keep.txt"); }, 10000));
  EXPECT_FALSE(fs::exists(local_ / " spaced.txt "));
}

// An SFTP tab shows both panes, the remote one on the left when the settings say so; its
// dialogs act on the host, and a command made for an older connection is dropped.
TEST_F(WorkspaceExplorer, AnSftpTabCreatesOnTheHostAndDropsStaleCommands) {
  testsupport::SshdServer server;
  trust(server);
  fs::create_directories(server.dir() / "work" / "taken");
  const fs::path root = fs::canonical(server.dir() / "work");
  Workspace& w = build();
  settings::update_settings(
      *w.settings(), [](settings::AppSettings& s) { s.sftp_pane_layout = settings::SftpPaneLayout::RemoteLeft; });
  ExplorerTab* tab = connected_tab(w, server);
  ASSERT_NE(tab, nullptr) << server.log();
  View& panel = tab->view();
  auto* split = ui::find_element<QSplitter>(&panel, "explorer-panes");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->widget(0), &panel.remote_pane());
  FilePane& remote = panel.remote_pane();
  const std::uint64_t first = panel.connection_number();
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root));

  send_command(*tab, command(K::New, app::PaneSide::Remote));
  shared::Dialog* name = shown_dialog("name-dialog");
  ASSERT_NE(name, nullptr);
  ui::find_element<shared::TextInput>(name, "entry-name")->setText("taken");
  name->confirm();
  EXPECT_EQ(name->outcome(), shared::Dialog::Outcome::Open);
  ui::find_element<shared::TextInput>(name, "entry-name")->setText("made");
  name->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(root / "made"); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(remote) == std::vector<std::string>{"..", "made", "taken"}; }, 15000));

  send_command(*tab, command(K::Reconnect, app::PaneSide::Remote));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel.connection_number() > first && panel.connection_state() == ConnectionState::Connected; },
      15000));
  ASSERT_TRUE(listed(remote, root.string())) << "the same folder again after reconnecting";
  app::ExplorerCommand drop = command(K::RunPaneOperation, app::PaneSide::Remote);
  drop.operation = app::PaneOperationKind::Delete;
  drop.paths = {"made"};
  send_command(*tab, drop, first);
  drop.paths = {"taken"};
  send_command(*tab, drop, panel.connection_number());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(root / "taken"); }, 15000));
  EXPECT_TRUE(fs::exists(root / "made")) << "the older connection's delete was dropped";
}

// Two folders on the host hold the same name: what was selected in the first is not
// selected in the second, so Delete there asks nothing; a name picked in the second is
// deleted there alone, and the question says from which folder.
TEST_F(WorkspaceExplorer, DeleteAfterAMoveTakesOnlyTheNewFoldersNamesake) {
  testsupport::SshdServer server;
  trust(server);
  const fs::path root = fs::canonical(server.dir()) / "twins";
  for (const char* folder : {"a", "b"}) {
    fs::create_directories(root / folder);
    std::ofstream(root / folder / "build") << folder;
  }
  Workspace& w = build();
  ExplorerTab* tab = connected_tab(w, server);
  ASSERT_NE(tab, nullptr) << server.log();
  FilePane& remote = tab->view().remote_pane();
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root / "a"));
  remote.click_row("build", SelectMode::Plain);
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root / "b"));
  EXPECT_TRUE(remote.selected_names().empty());
  send_command(*tab, command(K::Delete, app::PaneSide::Remote));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing is selected in the new folder";

  remote.click_row("build", SelectMode::Plain);
  send_command(*tab, command(K::Delete, app::PaneSide::Remote));
  shared::Dialog* ask = shown_dialog("delete-dialog");
  ASSERT_NE(ask, nullptr);
  const auto* says = ui::find_element<QLabel>(ask, "dialog-description");
  ASSERT_NE(says, nullptr);
  EXPECT_TRUE(says->text().contains(QString::fromStdString((root / "b").string()))) << says->text().toStdString();
  ask->confirm();
  // While the host deletes, the pane starts no other operation.
  EXPECT_TRUE(remote.operation_running());
  for (const char* id : {"delete", "rename", "properties", "new"})
    EXPECT_FALSE(ui::find_element<QWidget>(&remote, id)->isEnabled()) << id;
  send_command(*tab, command(K::New, app::PaneSide::Remote));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no name dialog meanwhile";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(root / "b" / "build"); }, 15000));
  EXPECT_TRUE(fs::exists(root / "a" / "build"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remote.operation_running(); }, 15000));
  EXPECT_TRUE(ui::find_element<QWidget>(&remote, "new")->isEnabled());
}

// The properties of two remote files whose bits differ change only the bit ticked; a
// folder's recursive apply makes every folder below searchable where it is readable and
// leaves the files alone. On this computer's side the boxes cannot be changed.
TEST_F(WorkspaceExplorer, PropertiesChangeOnlyTheTouchedBits) {
  testsupport::SshdServer server;
  trust(server);
  const fs::path root = fs::canonical(server.dir()) / "props";
  fs::create_directories(root / "tree" / "sub");
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "b.txt") << "b";
  std::ofstream(root / "tree" / "sub" / "f.txt") << "f";
  using P = fs::perms;
  fs::permissions(root / "a.txt", P(0644));
  fs::permissions(root / "b.txt", P(0600));
  fs::permissions(root / "tree" / "sub" / "f.txt", P(0644));
  fs::permissions(root / "tree" / "sub", P(0740));
  fs::permissions(root / "tree", P(0744));
  Workspace& w = build();
  ExplorerTab* tab = connected_tab(w, server);
  ASSERT_NE(tab, nullptr) << server.log();
  FilePane& remote = tab->view().remote_pane();
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root));
  const auto mode = [](const fs::path& p) { return unsigned(fs::status(p).permissions() & P::mask); };

  remote.click_row("a.txt", SelectMode::Plain);
  remote.click_row("b.txt", SelectMode::Toggle);
  send_command(*tab, command(K::Properties, app::PaneSide::Remote));
  shared::Dialog* props = shown_dialog("properties-dialog");
  ASSERT_NE(props, nullptr);
  auto* octal = ui::find_element<shared::TextInput>(props, "perm-octal");
  EXPECT_TRUE(octal->text().isEmpty()) << "the items differ";
  EXPECT_FALSE(ui::find_element<shared::Checkbox>(props, "perm3")->isChecked()) << "group read differs";
  ui::find_element<shared::Checkbox>(props, "perm2")->click();  // owner execute
  const auto generation = remote.load_generation();
  props->confirm();
  // The folder is listed again once the change is done.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return remote.load_generation() > generation && !explorer::qt::testing::loading(remote); }, 15000));
  EXPECT_EQ(mode(root / "b.txt"), 0700u);
  EXPECT_EQ(mode(root / "a.txt"), 0744u);

  remote.click_row("tree", SelectMode::Plain);
  send_command(*tab, command(K::Properties, app::PaneSide::Remote));
  props = shown_dialog("properties-dialog");
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(props, "perm-octal")->text(), "744");
  auto* dir_x = ui::find_element<shared::Checkbox>(props, "perm-dir-x");
  ASSERT_NE(dir_x, nullptr);
  EXPECT_FALSE(dir_x->isEnabled());
  ui::find_element<shared::Checkbox>(props, "perm-recursive")->click();
  EXPECT_TRUE(dir_x->isEnabled());
  props->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return mode(root / "tree") == 0755; }, 15000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return mode(root / "tree" / "sub") == 0750; }, 5000));
  EXPECT_EQ(mode(root / "tree" / "sub" / "f.txt"), 0644u) << "files keep their bits";

  // This computer's side shows the items, but its boxes cannot be changed.
  ASSERT_TRUE(listed(tab->view().local_pane(), local_.string()));
  tab->view().local_pane().click_row("keep.txt", SelectMode::Plain);
  send_command(*tab, command(K::Properties, app::PaneSide::Local));
  props = shown_dialog("properties-dialog");
  ASSERT_NE(props, nullptr);
  EXPECT_FALSE(ui::find_element<shared::Checkbox>(props, "perm0")->isEnabled());
  props->cancel();
}

// Sync browsing repeats the user's moves of one pane on the other, names compared byte
// for byte: of the twins "App" and "app" here, only "app" has a match on the host, and
// the missing one is made there on the user's word. A jump is repeated only up the
// pane's own tree. The switch is the host's: a new tab starts as the last was left.
TEST_F(WorkspaceExplorer, SyncBrowsingFollowsMovesAndMakesTheMissingTwin) {
  testsupport::SshdServer server;
  trust(server);
  const fs::path root = fs::canonical(server.dir()) / "mirror";
  fs::create_directories(root / "app" / "src");
  fs::create_directories(local_ / "app" / "src");
  fs::create_directories(local_ / "App");
  Workspace& w = build();
  const hosts::Id id = add_loopback_host(w, server, "mirror");
  const auto stored = [&] { return w.hosts()->find_host(id)->sync_browsing; };
  ExplorerTab* tab = open_sftp_tab(w, id);
  ASSERT_NE(tab, nullptr);
  View& panel = tab->view();
  FilePane& local = panel.local_pane();
  FilePane& remote = panel.remote_pane();
  ASSERT_TRUE(connected(panel)) << server.log();
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root));
  ASSERT_TRUE(listed(local, local_.string()));
  EXPECT_FALSE(panel.sync_browsing());
  app::ExplorerCommand on = command(K::SetSyncBrowsing, app::PaneSide::Remote);
  on.on = true;
  send_command(*tab, on);
  ASSERT_TRUE(panel.sync_browsing());
  EXPECT_TRUE(stored());
  // Both panes carry the switch, in its state.
  for (FilePane* pane : {&local, &remote}) {
    auto* button = ui::find_element<shared::IconButton>(pane, "sync-browsing");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(pane)) << (pane == &local ? "local" : "remote");
    EXPECT_TRUE(button->isChecked());
  }

  const auto open = [&](const char* name) {
    local.click_row(name, SelectMode::Plain);
    send_command(*tab, command(K::Open, app::PaneSide::Local));
  };
  open("app");
  ASSERT_TRUE(listed(remote, (root / "app").string()));
  send_command(*tab, command(K::ParentFolder, app::PaneSide::Local));
  ASSERT_TRUE(listed(remote, root.string()));
  // A reload is not a move.
  send_command(*tab, command(K::Refresh, app::PaneSide::Local));
  QTest::qWait(200);  // a while in which the other pane, were it to follow, would move
  EXPECT_EQ(remote.path(), root.string());

  open("App");
  shared::Dialog* ask = shown_dialog("sync-create-dialog");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->footer()->cancel_button()->text(), "Turn off sync browsing");
  ask->confirm();
  ASSERT_TRUE(listed(remote, (root / "App").string()));
  EXPECT_TRUE(fs::is_directory(root / "App"));
  EXPECT_TRUE(panel.sync_browsing());

  // A typed folder elsewhere is a jump; a path-bar part climbs the pane's own tree.
  ASSERT_TRUE(go(*tab, app::PaneSide::Local, local_ / "app" / "src"));
  QTest::qWait(200);  // a while in which the other pane, were it to follow, would move
  EXPECT_EQ(remote.path(), (root / "App").string());
  ASSERT_TRUE(go(*tab, app::PaneSide::Local, local_ / "app"));
  ASSERT_TRUE(listed(remote, root.string()));
  // Home is no relative move: each side goes to its own home.
  ASSERT_FALSE(remote.home().empty());
  ASSERT_NE(remote.home(), remote.path());
  send_command(*tab, command(K::HomeFolder, app::PaneSide::Local));
  ASSERT_TRUE(listed(local, local_.string()));
  ASSERT_TRUE(listed(remote, remote.home()));
  EXPECT_TRUE(panel.sync_browsing());

  QPointer<ExplorerTab> gone(tab);
  close_sftp_tab(w, *tab);
  ASSERT_TRUE(gone.isNull());
  tab = open_sftp_tab(w, id);
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->view().sync_browsing()) << "the host's switch, read by the next tab";
  send_command(*tab, command(K::SetSyncBrowsing, app::PaneSide::Remote));
  EXPECT_FALSE(tab->view().sync_browsing());
  EXPECT_FALSE(stored());
}

// The processes below `top`: a server's connections and what runs in them.
std::vector<pid_t> descendants_of(pid_t top) {
  std::vector<pid_t> out, next{top};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    for (pid_t child : ssh::testing::children_of(parent)) {
      out.push_back(child);
      next.push_back(child);
    }
  }
  return out;
}

// "Create folder" may be clicked long after the question came: the folder is made only while
// sync browsing is still on, the host's side connected and its pane free of another
// operation; otherwise nothing is made and sync browsing goes off, saying why.
TEST_F(WorkspaceExplorer, CreateTheMatchingFolderLooksAgainFirst) {
  testsupport::SshdServer server;
  trust(server);
  const fs::path root = fs::canonical(server.dir()) / "mirror";
  fs::create_directories(root);
  Workspace& w = build();
  struct Case {
    const char* folder;
    std::function<void(ExplorerTab&)> meanwhile;
    const char* said;  // the warning; none when sync browsing was off already
  };
  const std::vector<Case> cases = {
      {"off", [](ExplorerTab& tab) { send_command(tab, command(K::SetSyncBrowsing, app::PaneSide::Remote)); }, nullptr},
      {"down",
       [&](ExplorerTab& tab) {
         for (pid_t p : descendants_of(server.pid())) ::kill(p, SIGKILL);
         ASSERT_TRUE(
             QTest::qWaitFor([&] { return tab.view().connection_state() == ConnectionState::NotConnected; }, 20000));
         // The loss turned sync browsing off, saying so; the user turns it on again.
         shared::testing::dismiss_all_notifications(w.window());
         app::ExplorerCommand on = command(K::SetSyncBrowsing, app::PaneSide::Remote);
         on.on = true;
         send_command(tab, on);
         ASSERT_TRUE(tab.view().sync_browsing());
       },
       "The SFTP connection is down, so sync browsing is off."},
      {"busy",
       [&](ExplorerTab& tab) {
         // The server stops answering, so the pane's own operation runs on.
         for (pid_t p : descendants_of(server.pid())) ::kill(p, SIGSTOP);
         app::ExplorerCommand make = command(K::RunPaneOperation, app::PaneSide::Remote);
         make.operation = app::PaneOperationKind::Create;
         make.entry = app::NewEntryKind::Folder;
         make.path = "held";
         send_command(tab, make);
       },
       "The other side can’t make the same move, so sync browsing is off."},
  };
  for (const Case& c : cases) fs::create_directories(local_ / c.folder);
  ExplorerTab* tab = open_sftp_tab(w, add_loopback_host(w, server, "mirror"));
  ASSERT_NE(tab, nullptr);
  View& panel = tab->view();
  ASSERT_TRUE(connected(panel)) << server.log();
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root));
  ASSERT_TRUE(listed(panel.local_pane(), local_.string()));
  const auto warned = [&](const std::string& text) {
    for (const auto& t : shared::testing::toast_texts(w.window()))
      if (t.find(text) != std::string::npos) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if (panel.connection_state() != ConnectionState::Connected) {
      send_command(*tab, command(K::Reconnect, app::PaneSide::Remote));
      ASSERT_TRUE(connected(panel)) << server.log();
      ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root));
    }
    app::ExplorerCommand on = command(K::SetSyncBrowsing, app::PaneSide::Remote);
    on.on = true;
    send_command(*tab, on);
    ASSERT_TRUE(panel.sync_browsing());
    panel.local_pane().click_row(c.folder, SelectMode::Plain);
    send_command(*tab, command(K::Open, app::PaneSide::Local));
    QPointer<shared::Dialog> ask = shown_dialog("sync-create-dialog");
    ASSERT_TRUE(ask);
    c.meanwhile(*tab);
    ASSERT_TRUE(ask) << "the question went before it was answered";
    ask->confirm();
    if (c.said) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return warned(c.said); }, 10000))
          << ::testing::PrintToString(shared::testing::toast_texts(w.window()));
    } else {
      QTest::qWait(300);  // a while in which the folder, were it made, would be
    }
    EXPECT_FALSE(panel.sync_browsing());
    if (std::string(c.folder) == "busy") {
      for (pid_t p : descendants_of(server.pid())) ::kill(p, SIGCONT);
      ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(root / "held"); }, 15000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.remote_pane().operation_running(); }, 15000));
      QTest::qWait(300);  // a while in which the folder, were it made after the other, would be
    }
    EXPECT_FALSE(fs::exists(root / c.folder)) << "made though asked in another state";
    send_command(*tab, command(K::ParentFolder, app::PaneSide::Local));
    ASSERT_TRUE(listed(panel.local_pane(), local_.string()));
  }
}

// Ctrl+O's dialog opens a typed folder (relative to the pane's), refuses an empty one,
// and keeps the host's bookmarks of the side: added, picked, moved and removed.
TEST_F(WorkspaceExplorer, TheOpenFolderDialogGoesToTheTypedFolderAndKeepsBookmarks) {
  Workspace& w = build();
  // Port 1 refuses: only this computer's side is used.
  const hosts::Id id = *w.hosts()->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", 1, "nobody", true, std::nullopt);
    draft.name = "web";
    return hosts::add_host(d, std::move(draft));
  });
  w.hosts()->update([&](hosts::HostData& d) { return hosts::add_bookmark(d, id, hosts::Side::Local, "/first"); });
  ExplorerTab* tab = open_sftp_tab(w, id);
  ASSERT_NE(tab, nullptr);
  FilePane& local = tab->view().local_pane();
  ASSERT_TRUE(listed(local, local_.string()));
  const auto bookmarks = [&] { return w.hosts()->data().bookmarks.at({id, hosts::Side::Local}); };

  send_command(*tab, command(K::OpenFolderOrBookmark, app::PaneSide::Local));
  shared::Dialog* open = shown_dialog("open-directory-dialog");
  ASSERT_NE(open, nullptr);
  auto* input = ui::find_element<shared::TextInput>(open, "open-directory-path");
  EXPECT_EQ(input->text().toStdString(), local_.string());
  ui::find_element<QAbstractButton>(open, "bookmark-add")->click();
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"/first", local_.string()}));
  EXPECT_FALSE(ui::find_element<QAbstractButton>(open, "bookmark-add")->isEnabled()) << "already kept";
  ui::find_element<QAbstractButton>(open, "bookmark-up")->click();
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{local_.string(), "/first"}));
  auto* list = ui::find_element<QListWidget>(open, "bookmark-list");
  EXPECT_FALSE(list->item(0)->icon().isNull()) << "a bookmark's icon";
  list->setCurrentRow(1);
  EXPECT_EQ(input->text(), "/first");
  ui::find_element<QAbstractButton>(open, "bookmark-remove")->click();
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{local_.string()}));
  EXPECT_EQ(input->text().toStdString(), local_.string()) << "the neighbour is chosen next";
  EXPECT_EQ(list->currentRow(), 0);
  // Delete in the list removes the chosen one too.
  w.hosts()->update([&](hosts::HostData& d) { return hosts::add_bookmark(d, id, hosts::Side::Local, "/second"); });
  w.hosts()->update([&](hosts::HostData& d) { return hosts::add_bookmark(d, id, hosts::Side::Local, "/third"); });
  input->setText("/second");
  ASSERT_EQ(list->currentRow(), 1);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{local_.string(), "/third"}));
  EXPECT_EQ(input->text(), "/third");
  QTest::keyClick(list, Qt::Key_Backspace);
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{local_.string()}));

  input->setText("   ");
  open->confirm();
  EXPECT_EQ(open->outcome(), shared::Dialog::Outcome::Open);
  input->setText("folder");
  open->confirm();
  EXPECT_EQ(open->outcome(), shared::Dialog::Outcome::Confirmed);
  ASSERT_TRUE(listed(local, (local_ / "folder").string()));

  // A double click on a bookmark opens its folder.
  send_command(*tab, command(K::OpenFolderOrBookmark, app::PaneSide::Local));
  open = shown_dialog("open-directory-dialog");
  ASSERT_NE(open, nullptr);
  list = ui::find_element<QListWidget>(open, "bookmark-list");
  QListWidgetItem* kept = list->item(0);
  ASSERT_NE(kept, nullptr);
  Q_EMIT list->itemDoubleClicked(kept);
  EXPECT_EQ(open->outcome(), shared::Dialog::Outcome::Confirmed);
  ASSERT_TRUE(listed(local, local_.string()));
}

// The tab's find command opens its window on the remote pane's folder; the walk's replies
// come back through the tab's own worker; Go to opens the found file's folder with the
// file under the cursor; Delete asks, deletes on the host and drops the folder's results
// with what was inside; the masks are kept for the next window; the size format, the icon
// style and the language of the settings reach it; a reconnect fails a running search;
// the window goes with the tab.
TEST_F(WorkspaceExplorer, FindFromTheTabActsOnTheHostsFiles) {
  testsupport::SshdServer server;
  trust(server);
  const fs::path root = fs::canonical(server.dir()) / "tree";
  fs::create_directories(root / "logs" / "old");
  fs::create_directories(root / "logsx");
  for (const auto& p : {root / "a.log", root / "notes.txt", root / "logs" / "b.log", root / "logs" / "old" / "c.log",
                        root / "logsx" / "d.log"})
    std::ofstream(p) << "x";
  Workspace& w = build(true);
  ExplorerTab* tab = open_sftp_tab(w, add_loopback_host(w, server, "web-1"));
  ASSERT_NE(tab, nullptr);
  View& panel = tab->view();
  FilePane& remote = panel.remote_pane();
  EXPECT_EQ(panel.find_window(), nullptr);
  send_command(*tab, command(K::FindFiles, app::PaneSide::Remote));
  EXPECT_EQ(panel.find_window(), nullptr) << "not while connecting";
  ASSERT_TRUE(connected(panel)) << server.log();
  ASSERT_TRUE(go(*tab, app::PaneSide::Remote, root));

  send_command(*tab, command(K::FindFiles, app::PaneSide::Remote));
  QPointer<explorer::qt::FindWindow> window = panel.find_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(shared::testing::alive(window).windowTitle(), QString::fromUtf8("Find files \u2013 web-1"));
  // The tab edits and transfers files, so the window offers both.
  EXPECT_NE(ui::find_element<QWidget>(window, "find-edit"), nullptr);
  EXPECT_NE(ui::find_element<QWidget>(window, "find-download"), nullptr);
  ui::find_element<shared::TextInput>(window, "find-mask")->setText("*.LOG; old/");
  shared::testing::alive(window).toggle_find();
  EXPECT_TRUE(ui::find_element<QWidget>(window, "find-busy")->isVisible()) << "the stripe moves while searching";
  const auto ended = [&] {
    const explorer::FindWalk* const walk = explorer::qt::testing::walk(shared::testing::alive(window));
    return walk != nullptr && walk->outcome() != explorer::FindOutcome::Running;
  };
  ASSERT_TRUE(QTest::qWaitFor(ended, 15000));
  EXPECT_FALSE(ui::find_element<QWidget>(window, "find-busy")->isVisible());
  EXPECT_EQ(explorer::testing::last(explorer::qt::testing::ids(shared::testing::alive(window))),
            explorer::kFindFirstId + 4)
      << "the tree's four folders, by find ids";
  std::vector<std::string> found;
  for (const auto& r : explorer::qt::testing::rows(shared::testing::alive(window))) found.push_back(r.path());
  const std::string t = root.string();
  EXPECT_EQ(found, (std::vector<std::string>{t + "/logs/old", t + "/a.log", t + "/logs/b.log", t + "/logs/old/c.log",
                                             t + "/logsx/d.log"}))
      << "the folder first";
  EXPECT_EQ(shown(remote), (std::vector<std::string>{"..", "logs", "logsx", "a.log", "notes.txt"}))
      << "the pane took none of the window's listings";

  // The size format and the language reach the open window at once, results kept.
  auto* model = ui::find_element<shared::DataTable>(window, "find-results")->model();
  ASSERT_EQ(model->index(1, 2).data().toString(), "1 KB");
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::SetFileSizeFormat,
                                                           app::SizeFormatChoice{app::FileSizeFormat::Bytes})));
  EXPECT_EQ(model->index(1, 2).data().toString(), "1 B");
  // A name cell shows the file's icon in the panes' style, and follows the setting.
  auto* results = ui::find_element<shared::DataTable>(window, "find-results");
  auto* names = dynamic_cast<explorer::qt::FoundNameDelegate*>(results->itemDelegateForColumn(0));
  ASSERT_NE(names, nullptr);
  const auto name_cell = [&] { return results->viewport()->grab(results->visualRect(model->index(1, 0))).toImage(); };
  const QImage colour_cell = name_cell();
  using Style = explorer::FileIconStyle;
  for (auto [style, shown_as] : {std::pair{settings::FileIconStyle::Monochrome, Style::Monochrome},
                                 std::pair{settings::FileIconStyle::Color, Style::Color}}) {
    settings::update_settings(*w.settings(), [style](settings::AppSettings& s) { s.file_icon_style = style; });
    for (int row : {0, 1})
      EXPECT_EQ(names->icon_path(row),
                explorer::qt::file_icon_path(
                    explorer::file_icon_for_entry(
                        explorer::qt::testing::rows(shared::testing::alive(window))[std::size_t(row)].entry),
                    shown_as))
          << row;
    EXPECT_EQ(name_cell() == colour_cell, shown_as == Style::Color) << "the drawn icon follows the style";
  }
  EXPECT_NE(names->icon_path(0), names->icon_path(1)) << "a folder and a file";
  i18n::set_locale("ja");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
  EXPECT_EQ(shared::testing::alive(window).windowTitle(),
            i18n::localize("explorer.find.window_title", {{"host", "web-1"}}));
  EXPECT_NE(shared::testing::alive(window).windowTitle(), QString::fromUtf8("Find files \u2013 web-1"));
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), i18n::localize("explorer.column.name"));
  EXPECT_EQ(ui::find_element<shared::TextInput>(window, "find-mask")->placeholderText(),
            i18n::localize("explorer.find.mask_placeholder"));
  EXPECT_EQ(explorer::qt::testing::rows(shared::testing::alive(window)).size(), 5u);
  i18n::set_locale("en");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

  auto* table = ui::find_element<shared::DataTable>(window, "find-results");
  const auto select = [&](const std::string& path) {
    for (std::size_t i = 0; i < explorer::qt::testing::rows(shared::testing::alive(window)).size(); ++i)
      if (explorer::qt::testing::rows(shared::testing::alive(window))[i].path() == path) table->selectRow(int(i));
  };
  select(t + "/logs/old/c.log");
  ui::find_element<shared::Button>(window, "find-reveal")->click();
  ASSERT_TRUE(listed(remote, t + "/logs/old"));
  ASSERT_TRUE(remote.cursor_entry());
  EXPECT_EQ(remote.cursor_entry()->name, "c.log");

  // Deleting a folder drops its results and what was below it, not a sibling that only
  // begins with its name.
  select(t + "/logs/old");
  ui::find_element<shared::Button>(window, "find-delete")->click();
  shared::Dialog* ask = shown_dialog("delete-dialog");
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), QString::fromUtf8("Delete \u201Cold\u201D?"));
  ask->confirm();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return explorer::qt::testing::rows(shared::testing::alive(window)).size() == 3; }, 15000));
  EXPECT_FALSE(fs::exists(root / "logs" / "old"));
  found.clear();
  for (const auto& r : explorer::qt::testing::rows(shared::testing::alive(window))) found.push_back(r.path());
  EXPECT_EQ(found, (std::vector<std::string>{t + "/a.log", t + "/logs/b.log", t + "/logsx/d.log"}));
  EXPECT_EQ(ui::find_element<shared::ElidedLabel>(window, "find-status")->full_text(), "Found 3 items");

  // Closed and opened again: the masks of the last search come back.
  shared::testing::alive(window).close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
  send_command(*tab, command(K::FindFiles, app::PaneSide::Remote));
  window = panel.find_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(window, "find-mask")->text(), "*.LOG; old/");

  shared::testing::alive(window).toggle_find();
  send_command(*tab, command(K::Reconnect, app::PaneSide::Remote));
  EXPECT_EQ(shared::testing::alive(explorer::qt::testing::walk(shared::testing::alive(window))).outcome(),
            explorer::FindOutcome::Failed);
  EXPECT_EQ(ui::find_element<shared::ElidedLabel>(window, "find-status")->full_text(), "SFTP disconnected");

  QPointer<ExplorerTab> gone(tab);
  close_sftp_tab(w, *tab);
  EXPECT_TRUE(gone.isNull());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "the window goes with its tab";
}

}  // namespace
}  // namespace korvane::workspace
