// The file panes of an SFTP tab in the window, worked as the user works them: keys, double
// clicks, the folder search, menus, bookmarks, the path bar and drops. What each sends
// reaches the explorer only through the workspace's own routes, and the checks look at
// what the explorer then did: the folder it lists, the dialog it opens, the setting or
// the bookmarks it stores.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/loopback_explorer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>
#include <QRect>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/shortcuts/install.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/path_bar.h"
#include "hosts/data/store_ops.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/search_select.h"
#include "shared/select.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "explorer/qt/testing/path_bar_parts.h"
#include "shared/testing/search_select_watch.h"
#include "explorer/qt/testing/file_pane_watch.h"
#include "explorer/testing/history_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;

namespace fs = std::filesystem;
using explorer::ConnectionState;
using explorer::SelectMode;
using explorer::qt::FilePane;
using View = explorer::qt::ExplorerPanel;

std::vector<std::string> shown(const FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
  return out;
}

bool listed(const FilePane& pane, const std::string& path) {
  return QTest::qWaitFor([&] { return pane.path() == path && !explorer::qt::testing::loading(pane); }, 15000);
}

QMenu* popup() {
  QMenu* menu = nullptr;
  (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                        2000);
  return menu;
}

void trigger(QMenu* menu, const char* item, int nth = 0) {
  for (auto* a : menu->actions())
    if (a->objectName() == item && nth-- == 0) {
      a->trigger();
      break;
    }
  menu->close();
}

class WorkspaceFilePanes : public ::testing::Test {
 protected:
  // The program's keys, as at its start.
  static void SetUpTestSuite() { app::shortcuts::init_shortcuts(); }
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(local_ / "Docs");
    fs::create_directories(local_ / "docs");
    std::ofstream(local_ / "b.txt") << "12345";
    std::ofstream(local_ / "A.md") << "x";
    std::ofstream(local_ / ".profile") << "";
    fs::create_directories(root_ / "sub");
    std::ofstream(root_ / "f") << "f";
    trust_loopback_server(server_, local_, data_.path());
    // The panes follow the settings, as in the program.
    built_ = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800}, true);
    w_ = built_->workspace;
    host_ = add_loopback_host(*w_, server_, "loopback");
    tab_ = open_sftp_tab(*w_, host_);
    ASSERT_NE(tab_, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab_->view().connection_state() == ConnectionState::Connected; }, 20000))
        << server_.log();
    app::ExplorerCommand go;
    go.kind = app::ExplorerCommandKind::GoTo;
    go.side = app::PaneSide::Remote;
    go.path = root().string();
    send_command(*tab_, go);
    ASSERT_TRUE(listed(remote(), root().string()));
    ASSERT_TRUE(listed(local(), local_.string()));
    built_->window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&built_->window));
  }
  FilePane& local() const { return tab_->view().local_pane(); }
  FilePane& remote() const { return tab_->view().remote_pane(); }
  fs::path root() const { return fs::canonical(root_); }

  testsupport::SshdServer server_;
  testsupport::TempDir dir_{"korvane-file-panes"};
  testsupport::TempDir data_{"korvane-file-panes-data"};
  fs::path local_ = fs::canonical(dir_.path()) / "home";
  fs::path root_ = server_.dir() / "work";
  testsupport::ScopedEnv env_home_{"HOME", local_.string()};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  std::unique_ptr<TestWorkspace> built_;
  Workspace* w_ = nullptr;
  hosts::Id host_ = 0;
  ExplorerTab* tab_ = nullptr;
};

// The arrows, Shift, Space and Ctrl+A select; Enter goes into a folder, Alt+Left and
// Alt+Right go back and forth, Backspace goes up;
// Delete, F2 and F5 open the explorer's dialogs for the selection; Ctrl+Alt+H shows this
// side's hidden files alone.
TEST_F(WorkspaceFilePanes, TheListsKeysReachTheExplorer) {
  FilePane& pane = local();
  QWidget* table = pane.table();
  table->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 2000));
  QTest::keyClick(table, Qt::Key_Down);  // ".." without a cursor: the first row
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(explorer::qt::testing::selection(pane).cursor, "Docs");
  QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"Docs", "docs"}));
  QTest::keyClick(table, Qt::Key_Space);  // toggles the cursor row off
  EXPECT_EQ(pane.selected_names(), (std::vector<std::string>{"Docs"}));
  QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(pane.selected_names().size(), shown(pane).size() - 1) << "all but \"..\"";
  pane.click_row("Docs", SelectMode::Plain);
  const std::string docs = (local_ / "Docs").string();
  QTest::keyClick(table, Qt::Key_Return);
  ASSERT_TRUE(listed(pane, docs));
  EXPECT_EQ(shown(pane), std::vector<std::string>{".."});
  QTest::keyClick(table, Qt::Key_Left, Qt::AltModifier);
  ASSERT_TRUE(listed(pane, local_.string()));
  EXPECT_TRUE(pane.history().can_go_forward());
  QTest::keyClick(table, Qt::Key_Right, Qt::AltModifier);
  ASSERT_TRUE(listed(pane, docs));
  QTest::keyClick(table, Qt::Key_Backspace);
  ASSERT_TRUE(listed(pane, local_.string()));
  EXPECT_EQ(explorer::testing::back(pane.history()), (std::vector<std::string>{local_.string(), docs}));

  struct Key {
    Qt::Key key;
    const char* dialog;
  };
  for (const Key& k :
       {Key{Qt::Key_Delete, "delete-dialog"}, Key{Qt::Key_F2, "name-dialog"}, Key{Qt::Key_F5, "upload-dialog"}}) {
    SCOPED_TRACE(k.dialog);
    pane.click_row("b.txt", SelectMode::Plain);
    table->setFocus();
    QTest::keyClick(table, k.key);
    QPointer<shared::Dialog> asked = shown_dialog(k.dialog);
    ASSERT_NE(asked, nullptr);
    asked->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(asked); }, 2000));
  }
  EXPECT_TRUE(fs::exists(local_ / "b.txt"));

  const auto hidden = [&] { return settings::settings_snapshot(*w_->settings())->show_hidden; };
  ASSERT_EQ(hidden(), (settings::ShowHiddenFiles{false, false}));
  const auto remote_rows = shown(remote());
  table->setFocus();
  QTest::keyClick(table, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(hidden(), (settings::ShowHiddenFiles{true, false}));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto rows = shown(pane);
        return std::find(rows.begin(), rows.end(), ".profile") != rows.end();
      },
      5000));
  EXPECT_EQ(shown(remote()), remote_rows) << "the other side keeps its own";
}

// PageDown and PageUp move the cursor by the rows in view, a row cut off at the bottom
// too; a move to or past the view's last row scrolls the list so that the cursor row is
// the second-to-last shown, a move above it makes it the top row.
TEST_F(WorkspaceFilePanes, PagesMoveByTheRowsInViewAndKeepARowBelowTheCursor) {
  for (int i = 0; i < 80; ++i) std::ofstream(local_ / ("f" + std::to_string(100 + i))) << "";
  FilePane& pane = local();
  app::ExplorerCommand again;
  again.kind = app::ExplorerCommandKind::Refresh;
  again.side = app::PaneSide::Local;
  send_command(*tab_, again);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer::qt::testing::loading(pane) && shown(pane).size() > 80; }, 10000));
  auto* table = pane.table();
  const auto in_view = [&] {
    std::vector<int> out;
    for (int r = 0; r < pane.listing()->rowCount(); ++r)
      if (table->visualRect(pane.listing()->index(r, 0)).intersects(table->viewport()->rect())) out.push_back(r);
    return out;
  };
  const auto cursor_row = [&] {
    const auto rows = shown(pane);
    return explorer::qt::testing::selection(pane).cursor
               ? int(std::find(rows.begin(), rows.end(), *explorer::qt::testing::selection(pane).cursor) - rows.begin())
               : -1;
  };
  table->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 2000));
  QTest::keyClick(table, Qt::Key_Home);
  ASSERT_EQ(cursor_row(), 0);
  const auto first = in_view();
  ASSERT_EQ(first.front(), 0);
  const int n = int(first.size());
  ASSERT_GT(n, 4);
  QTest::keyClick(table, Qt::Key_PageDown);
  EXPECT_EQ(cursor_row(), n) << "a page is the rows in view";
  auto now = in_view();
  EXPECT_EQ(now.front(), 2);
  ASSERT_EQ(int(now.size()), n);
  EXPECT_EQ(now[now.size() - 2], n) << "the cursor row is the second-to-last";
  QTest::keyClick(table, Qt::Key_Up);
  EXPECT_EQ(in_view().front(), 2) << "a row in view does not scroll";
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(cursor_row(), n + 1);
  EXPECT_EQ(in_view().front(), 3);
  QTest::keyClick(table, Qt::Key_PageUp);
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(in_view().front(), 1) << "above the view: the top row";
}

// A double click with Shift or Control held selects as a click does and opens nothing;
// a plain one opens the folder.
TEST_F(WorkspaceFilePanes, OnlyAPlainDoubleClickOpensARow) {
  FilePane& pane = remote();
  auto* vp = pane.table()->viewport();
  const auto rows = shown(pane);
  const int sub = int(std::find(rows.begin(), rows.end(), "sub") - rows.begin());
  ASSERT_LT(sub, int(rows.size()));
  const QPoint at = pane.table()->visualRect(pane.listing()->index(sub, 0)).center();
  const auto generation = pane.load_generation();
  for (const auto held : {Qt::ControlModifier, Qt::ShiftModifier}) {
    QTest::mouseClick(vp, Qt::LeftButton, held, at);
    QTest::mouseDClick(vp, Qt::LeftButton, held, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(explorer::qt::testing::selection(pane).cursor, "sub");
    EXPECT_EQ(pane.load_generation(), generation) << "opened with " << held;
    EXPECT_EQ(pane.path(), root().string());
  }
  QTest::mouseClick(vp, Qt::LeftButton, {}, at);
  QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
  EXPECT_TRUE(listed(pane, (root() / "sub").string()));
}

// A double click opens a folder row; the path bar's parts go up, the last (or a double
// click beside them) opens the folder dialog and "…" the deepest folder hidden; the
// folder menu's Refresh lists the folder again; a full path typed in
// the folder search goes there, "~" home.
TEST_F(WorkspaceFilePanes, ClicksThePathBarTheFolderMenuAndTheSearchReachTheExplorer) {
  FilePane& pane = remote();
  auto* vp = pane.table()->viewport();
  const auto row_point = [&](const std::string& name) {
    const auto rows = shown(pane);
    const int r = int(std::find(rows.begin(), rows.end(), name) - rows.begin());
    return pane.table()->visualRect(pane.listing()->index(r, 0)).center();
  };
  QTest::mouseDClick(vp, Qt::LeftButton, {}, row_point("sub"));
  ASSERT_TRUE(listed(pane, (root() / "sub").string()));

  auto* bar = ui::find_element<explorer::qt::PathBar>(&pane, "remote-path");
  ASSERT_NE(bar, nullptr);
  const auto part = [&](const fs::path& path) { return ui::find_element<QToolButton>(bar, "path:" + path.string()); };
  ASSERT_NE(part(root()), nullptr);
  part(root())->click();
  ASSERT_TRUE(listed(pane, root().string()));
  part(root())->click();
  QPointer<shared::Dialog> open = shown_dialog("open-directory-dialog");
  ASSERT_NE(open, nullptr) << "the last part opens the folder dialog";
  open->cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(open); }, 2000));
  QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
  open = shown_dialog("open-directory-dialog");
  ASSERT_NE(open, nullptr) << "so does a double click beside the parts";
  open->cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(open); }, 2000));

  // Too narrow, the bar's "…" opens the deepest folder it hides: the hidden run starts
  // after the root and ends just before the first tail part shown.
  const fs::path deep = root() / "sub" / "one" / "two" / "three" / "four";
  fs::create_directories(deep);
  app::ExplorerCommand down;
  down.kind = app::ExplorerCommandKind::GoTo;
  down.side = app::PaneSide::Remote;
  down.path = deep.string();
  send_command(*tab_, down);
  ASSERT_TRUE(listed(pane, deep.string()));
  const auto all = explorer::qt::testing::path_bar_parts(*bar);
  pane.setFixedWidth(260);
  QApplication::processEvents();
  const auto narrow = explorer::qt::testing::path_bar_parts(*bar);
  ASSERT_GE(narrow.size(), 3u);
  ASSERT_EQ(narrow[1], "\u2026/");
  const std::size_t hidden = all.size() - (narrow.size() - 1);
  std::string deepest;
  for (std::size_t i = 1; i <= hidden; ++i) deepest += "/" + all[i].substr(0, all[i].size() - 1);
  ui::find_element<QToolButton>(bar, "path-more")->click();
  EXPECT_TRUE(listed(pane, deepest)) << pane.path();
  pane.setMinimumWidth(0);
  pane.setMaximumWidth(QWIDGETSIZE_MAX);
  part(root())->click();
  ASSERT_TRUE(listed(pane, root().string()));

  const auto generation = pane.load_generation();
  QTest::mousePress(vp, Qt::RightButton, {}, QPoint(20, vp->height() - 5));
  QMenu* menu = popup();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "folder-menu");
  trigger(menu, "refresh");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return pane.load_generation() > generation && !explorer::qt::testing::loading(pane); }, 10000));
  EXPECT_EQ(pane.path(), root().string());

  FilePane& mine = local();
  auto* select = ui::find_element<shared::SearchSelect>(&mine, "path-select");
  ASSERT_NE(select, nullptr);
  const std::string docs = (local_ / "Docs").string();
  for (const std::string& typed : {docs, std::string("~")}) {
    SCOPED_TRACE(typed);
    select->open_popup();
    ASSERT_NE(shared::testing::search_input(*select), nullptr);
    QTest::keyClicks(shared::testing::search_input(*select), QString::fromStdString(typed));
    QTest::keyClick(shared::testing::search_input(*select), Qt::Key_Return);
    EXPECT_TRUE(listed(mine, typed == "~" ? local_.string() : docs));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A drop of files from a file manager uploads them to the folder row it lands on, or to
// the folder shown; the local pane takes none. The New menu's file and the upload menu's
// chooser open their dialogs.
TEST_F(WorkspaceFilePanes, DropsAndTheToolbarMenusReachTheExplorer) {
  const fs::path a = local_ / "a b.txt";
  const fs::path c = local_ / "c.txt";
  std::ofstream(a) << "a";
  std::ofstream(c) << "c";
  FilePane& pane = remote();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a.string())),
                QUrl("file://localhost" + QUrl::fromLocalFile(QString::fromStdString(c.string())).path()),
                QUrl("file://server/share/x"), QUrl("https://example.invalid/y"), QUrl("file:relative")});
  // As Qt hands a drop on `widget` over: to it or the nearest widget around it that takes
  // drops.
  const auto drop_on = [&](QWidget* widget, QPoint point) {
    QWidget* taker = widget;
    while (taker && !taker->acceptDrops()) taker = taker->parentWidget();
    if (!taker) return;
    const QPoint at = widget->mapTo(taker, point);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(taker, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(taker, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(taker, &drop);
  };
  const auto drop_at = [&](FilePane& on, QPoint viewport_point) { drop_on(on.table()->viewport(), viewport_point); };
  const auto row_point = [&](const std::string& name) {
    const auto rows = shown(pane);
    const int r = int(std::find(rows.begin(), rows.end(), name) - rows.begin());
    return pane.table()->visualRect(pane.listing()->index(r, 0)).center();
  };
  struct Drop {
    const char* on;
    fs::path target;
  };
  for (const Drop& d : {Drop{"f", root()}, Drop{"sub", root() / "sub"}}) {
    SCOPED_TRACE(d.on);
    drop_at(pane, row_point(d.on));
    QPointer<shared::Dialog> up = shown_dialog("upload-dialog");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(ui::find_element<shared::TextInput>(up, "upload-target")->text().toStdString(), d.target.string());
    EXPECT_TRUE(
        ui::find_element<QWidget>(up, "transfer-summary")->property("text").toString().startsWith("Upload 2 files"))
        << "the two files of this computer";
    up->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(up); }, 2000));
  }
  drop_at(local(), QPoint(50, 300));
  EXPECT_EQ(shown_dialog("upload-dialog", 300), nullptr) << "the local pane takes no files";
  for (const char* id : {"remote-path", "pane-status"}) {
    QWidget* beside = ui::find_element(&pane, id);
    ASSERT_NE(beside, nullptr) << id;
    drop_on(beside, beside->rect().center());
    EXPECT_EQ(shown_dialog("upload-dialog", 300), nullptr) << "only the list takes a drop, not " << id;
  }

  local().set_actions_enabled(true);
  ui::find_element<QAbstractButton>(&local(), "new")->click();
  QMenu* menu = popup();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "dropdown-menu:new");
  trigger(menu, "new-file");
  QPointer<shared::Dialog> name = shown_dialog("name-dialog");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(name, "entry-name")->text(), "New file.txt");
  name->cancel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(name); }, 2000));

  ui::find_element<QAbstractButton>(&local(), "upload-menu-arrow")->click();
  menu = popup();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "upload-menu-list");
  trigger(menu, "choose-files-item");
  QFileDialog* picker = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible()) picker = d;
        return picker != nullptr;
      },
      5000));
  picker->selectFile(QString::fromStdString(a.string()));
  static_cast<QDialog*>(picker)->accept();  // its Open button
  QPointer<shared::Dialog> up = shown_dialog("upload-dialog");
  ASSERT_NE(up, nullptr) << "the chosen file is offered for upload";
  EXPECT_EQ(ui::find_element<shared::TextInput>(up, "upload-target")->text().toStdString(), root().string());
  up->cancel();
}

// A pane too narrow for its first row (a large font, the window at its least size beside
// the hosts list) hands its last buttons to its "more" menu. Reached by Tab and opened by
// Space or Enter, the menu's arrows and Enter run them through the pane's own wiring,
// named in the language shown: find opens its window, the hidden-files toggle shows the
// dot files. With room again, the buttons stand in the row and the menu's button goes.
TEST_F(WorkspaceFilePanes, ButtonsInTheMoreMenuWorkFromItAndComeBackWithRoom) {
  QWidget& window = built_->window;
  const auto lay_out = [&](QSize size, bool hosts) {
    window.resize(size);
    w_->resize(size);
    if ((w_->chrome().current_sidebar_page() == SidebarPage::Hosts) != hosts)
      w_->chrome().toggle_sidebar_page(SidebarPage::Hosts);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  };
  lay_out({960, 600}, true);
  for (FilePane* pane : {&local(), &remote()}) pane->setFixedWidth(200);
  i18n::set_locale("ja");
  QApplication::processEvents();
  // Runs `id` of `pane` from its more menu by keys alone.
  const auto choose = [&](FilePane& pane, const std::string& id, Qt::Key opener, const char* name_key) {
    SCOPED_TRACE(id);
    auto* more = ui::find_element<QAbstractButton>(&pane, "pane-overflow");
    auto* button = ui::find_element<QAbstractButton>(&pane, id);
    ASSERT_TRUE(more && button);
    ASSERT_TRUE(more->isVisible());
    ASSERT_FALSE(button->isVisibleTo(&pane)) << "the button went into the menu";
    ui::find_element<QWidget>(&pane, "bookmarks")->setFocus();
    for (int i = 0; i < 16 && QApplication::focusWidget() != more; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), more) << "Tab reaches the more button";
    QTest::keyClick(more, opener);
    QMenu* menu = popup();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "pane-overflow-menu");
    for (QAction* item : menu->actions())
      if (item->objectName() == "overflow-sync-browsing") {
        EXPECT_TRUE(item->isCheckable()) << "a toggle shows its state";
        EXPECT_EQ(item->isChecked(), ui::find_element<QAbstractButton>(&pane, "sync-browsing")->isChecked());
      }
    const QString entry = QString::fromStdString("overflow-" + id);
    for (int i = 0; i < 16 && !(menu->activeAction() && menu->activeAction()->objectName() == entry); ++i)
      QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    ASSERT_EQ(menu->activeAction()->objectName(), entry);
    EXPECT_EQ(menu->activeAction()->text(), i18n::localize(name_key));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
  };
  View& view = tab_->view();
  ASSERT_EQ(view.find_window(), nullptr);
  choose(remote(), "find-files", Qt::Key_Space, "explorer.command.find_files");
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.find_window() != nullptr; }, 5000)) << "find opens its window";
  view.close_find_window();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto profile_shown = [&] {
    const auto rows = shown(local());
    return std::find(rows.begin(), rows.end(), ".profile") != rows.end();
  };
  ASSERT_FALSE(profile_shown());
  choose(local(), "hidden-files", Qt::Key_Return, "explorer.command.show_hidden_files");
  EXPECT_TRUE(QTest::qWaitFor(profile_shown, 5000)) << "the dot files show";

  for (FilePane* pane : {&local(), &remote()}) {
    pane->setMinimumWidth(0);
    pane->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  lay_out({1600, 800}, false);
  for (FilePane* pane : {&local(), &remote()}) {
    EXPECT_FALSE(ui::find_element<QWidget>(pane, "pane-overflow")->isVisibleTo(pane)) << pane->remote();
    for (const char* id : {"up", "refresh", "back", "hidden-files"})
      EXPECT_TRUE(ui::find_element<QWidget>(pane, id)->isVisibleTo(pane)) << id << " in " << pane->remote();
  }
  EXPECT_TRUE(ui::find_element<QWidget>(&remote(), "find-files")->isVisibleTo(&remote()));
  i18n::set_locale("en");
}

// A pane with no room for its folder list offers the list's folders in its more menu, the
// open one ticked; one chosen there is opened.
TEST_F(WorkspaceFilePanes, AFolderListWithoutRoomIsOfferedInTheMoreMenu) {
  QWidget& window = built_->window;
  window.resize(1280, 720);
  if (w_->chrome().current_sidebar_page() != SidebarPage::Hosts) w_->chrome().toggle_sidebar_page(SidebarPage::Hosts);
  // Narrower than the folder list's least with the bookmarks and more buttons beside it.
  for (FilePane* pane : {&local(), &remote()}) pane->setFixedWidth(160);
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
  for (FilePane* pane : {&local(), &remote()}) {
    SCOPED_TRACE(pane->remote() ? "remote" : "local");
    const std::string was = pane->path();
    auto* select = ui::find_element<shared::SearchSelect>(pane, "path-select");
    auto* more = ui::find_element<QAbstractButton>(pane, "pane-overflow");
    ASSERT_TRUE(select && more);
    ASSERT_FALSE(select->isVisibleTo(pane)) << "the row has no room for the list";
    ASSERT_TRUE(more->isVisibleTo(pane));
    ASSERT_FALSE(select->items().empty());
    more->click();
    QMenu* menu = popup();
    ASSERT_NE(menu, nullptr);
    std::vector<QAction*> folders;
    for (QAction* item : menu->actions())
      if (item->objectName().startsWith("overflow-folder-")) folders.push_back(item);
    ASSERT_EQ(folders.size(), select->items().size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
      EXPECT_EQ(folders[i]->text(), select->items()[i]);
      EXPECT_EQ(folders[i]->isChecked(), select->selected() == int(i)) << i;
    }
    ASSERT_TRUE(select->selected().has_value() && *select->selected() > 0);
    folders[std::size_t(*select->selected() - 1)]->trigger();
    menu->close();
    EXPECT_TRUE(listed(*pane, fs::path(was).parent_path().string())) << pane->path();
  }
}

// In a window of 1280 by 720 beside the hosts list, at either font size, theme and
// language, each pane of an SFTP tab keeps its folder list: the buttons give way to the
// more menu first. The list draws its folder whole or shortened with "…" and lies clear of
// every other control of its row.
TEST_F(WorkspaceFilePanes, PanesKeepTheirFolderListsAtALargeFont) {
  shared::testing::ThemeForATest themes;
  QWidget& window = built_->window;
  if (w_->chrome().current_sidebar_page() != SidebarPage::Hosts) w_->chrome().toggle_sidebar_page(SidebarPage::Hosts);
  for (const float size : {14.0f, 18.0f})
    for (const bool dark : {false, true})
      for (const char* locale : {"en", "ja"}) {
        themes.use(dark, size);
        i18n::set_locale(locale);
        window.resize(1280, 720);
        w_->resize(1280, 720);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        for (FilePane* pane : {&local(), &remote()}) {
          SCOPED_TRACE(std::string(locale) + (dark ? " dark " : " light ") + std::to_string(int(size)) + " px, " +
                       (pane->remote() ? "remote" : "local"));
          auto* select = ui::find_element<shared::SearchSelect>(pane, "path-select");
          auto* row = ui::find_element<QWidget>(pane, "pane-toolbar");
          ASSERT_TRUE(select && row);
          ASSERT_TRUE(select->isVisibleTo(pane)) << "the folder list shows";
          for (QWidget* control : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (control != select && control->isVisibleTo(pane)) {
              EXPECT_FALSE(control->geometry().intersects(select->geometry()))
                  << control->objectName().toStdString() << " lies over the folder list";
            }
          ASSERT_TRUE(select->selected().has_value());
          const QString folder = select->items()[std::size_t(*select->selected())];
          QString drawn;
          double drawn_right = 0;
          for (const auto& t : testsupport::drawn_texts(*select)) {
            drawn += t.text;
            drawn_right = std::max(drawn_right, t.box.right());
          }
          EXPECT_TRUE(drawn == folder || (drawn.endsWith(QStringLiteral("…")) && folder.startsWith(drawn.chopped(1))))
              << '"' << drawn.toStdString() << "\" for " << folder.toStdString();
          EXPECT_LE(drawn_right, select->width() - shared::select_chevron_room() + 0.5) << "drawn under its chevron";
        }
      }
  i18n::set_locale("en");
}

// A window too narrow for both panes' toolbars in full: each pane keeps to its own place,
// every control of its toolbars lies inside it, and its list shows its column titles (whole
// or shortened with "…") and its rows.
TEST_F(WorkspaceFilePanes, NarrowPanesKeepTheirToolbarsAndListsInside) {
  QWidget& window = built_->window;
  if (w_->chrome().current_sidebar_page() != SidebarPage::Hosts) w_->chrome().toggle_sidebar_page(SidebarPage::Hosts);
  View& view = tab_->view();
  for (const int width : {1280, 1000, 820, 700, 640}) {
    window.resize(width, 720);
    w_->resize(width, 720);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    const auto place = [&](QWidget* widget) {
      return QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size()) & view.rect();
    };
    for (FilePane* pane : {&local(), &remote()}) {
      SCOPED_TRACE(std::to_string(width) + (pane->remote() ? " px, remote" : " px, local"));
      FilePane* other = pane == &local() ? &remote() : &local();
      const QRect own = place(pane);
      EXPECT_FALSE(own.intersects(place(other))) << "the panes overlap";
      for (const char* row : {"pane-toolbar", "pane-actions"})
        for (QWidget* control :
             ui::find_element<QWidget>(pane, row)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
          if (control->isVisibleTo(pane)) {
            EXPECT_TRUE(own.contains(place(control)))
                << control->objectName().toStdString() << " of " << row << " lies outside its pane";
          }
      auto* header = pane->table()->horizontalHeader();
      EXPECT_GE(place(header).width(), 60) << "the column titles show";
      bool named = false;
      for (const auto& drawn : testsupport::drawn_texts(*header)) {
        const QString name = pane->listing()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
        named = named || drawn.text == name ||
                (drawn.text.endsWith(QStringLiteral("…")) && name.startsWith(drawn.text.chopped(1)));
      }
      EXPECT_TRUE(named) << "the name column's title is drawn";
      const std::string row_name = pane->remote() ? "sub" : "Docs";
      bool listed_row = false;
      for (const auto& drawn : testsupport::drawn_texts(*pane->table()->viewport()))
        listed_row = listed_row || drawn.text.toStdString() == row_name;
      EXPECT_TRUE(listed_row) << "the list draws its rows";
      EXPECT_GE(place(pane->table()->viewport()).width(), 60) << "the rows show";
    }
  }
}

// Refresh, clicked, reads the folder again; while the connection is lost it stays offered
// and a click says that the connection is lost.
TEST_F(WorkspaceFilePanes, AClickOnRefreshReadsAgainOrSaysTheConnectionIsLost) {
  auto* refresh = ui::find_element<QAbstractButton>(&remote(), "refresh");
  ASSERT_NE(refresh, nullptr);
  ASSERT_TRUE(refresh->isVisible() && refresh->isEnabled());
  std::ofstream(root_ / "late.txt") << "l";
  QTest::mouseClick(refresh, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto rows = shown(remote());
        return std::find(rows.begin(), rows.end(), "late.txt") != rows.end();
      },
      10000));
  for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab_->view().connection_state() == ConnectionState::NotConnected; }, 20000));
  ASSERT_TRUE(refresh->isEnabled());
  QTest::mouseClick(refresh, Qt::LeftButton);
  EXPECT_NE(shown_dialog("connection-lost-dialog"), nullptr);
}

// The bookmarks menu lists the host's bookmarks of its side: one picked opens its folder,
// Add keeps the folder shown, Remove takes it away again.
TEST_F(WorkspaceFilePanes, TheBookmarksMenuOpensAddsAndRemovesThroughTheExplorer) {
  const std::string docs = (local_ / "Docs").string();
  const std::string lower = (local_ / "docs").string();
  for (const std::string& path : {docs, lower})
    w_->hosts()->update([&](hosts::HostData& d) { return hosts::add_bookmark(d, host_, hosts::Side::Local, path); });
  const auto bookmarks = [&] { return w_->hosts()->data().bookmarks.at({host_, hosts::Side::Local}); };
  FilePane& pane = local();
  const auto open = [&] {
    ui::find_element<QAbstractButton>(&pane, "bookmarks-menu-arrow")->click();
    return popup();
  };
  QMenu* menu = open();
  ASSERT_NE(menu, nullptr);
  trigger(menu, "bookmark-item", 1);
  ASSERT_TRUE(listed(pane, lower));

  menu = open();
  ASSERT_NE(menu, nullptr);
  trigger(menu, "bookmark-remove");
  EXPECT_EQ(bookmarks(), std::vector<std::string>{docs});
  menu = open();
  ASSERT_NE(menu, nullptr);
  trigger(menu, "bookmark-add");
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{docs, lower}));
}

}  // namespace
}  // namespace korvane::workspace
