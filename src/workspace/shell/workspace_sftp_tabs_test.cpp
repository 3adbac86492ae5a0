// SFTP tabs through the workspace against a loopback sshd: the connection's questions go
// through the window's question queue, the panes list both sides, the tab's header and
// menu, and quitting ends every worker thread.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSplitter>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/actions/action.h"
#include "base/read_rest.h"
#include "explorer/qt/file_listing.h"
#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfer_queue.h"
#include "explorer/qt/transfers.h"
#include "explorer/qt/testing/transfer_queue_watch.h"
#include "host/host_panel.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "i18n/i18n.h"
#include "settings/store.h"
#include "settings_panel/settings_panel.h"
#include "shared/button.h"
#include "shared/check.h"
#include "shared/dialog.h"
#include "shared/host_mark.h"
#include "shared/input.h"
#include "shared/item_views.h"
#include "shared/kit_style.h"
#include "shared/notifications.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/kit_theme.h"
#include "shared/testing/widget_testing.h"
#include "shared/tabs.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/window_chrome.h"
#include "workspace/dock/dock_area.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/tabs/explorer_tab.h"
#include "shared/testing/tab_title.h"
#include "shared/testing/notices.h"
#include "workspace/chrome/testing/tool_sidebar_watch.h"
#include "explorer/qt/testing/file_pane_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;
namespace fs = std::filesystem;

void dispatch(Workspace* w, app::ActionId id, std::uint64_t record) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, app::RecordId{record})));
}

std::vector<std::string> shown(const explorer::qt::FilePane& pane) {
  std::vector<std::string> out;
  const auto* m = pane.listing();
  for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
  return out;
}

// The threads of this process named "korvane-sftp".
int sftp_threads() {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "korvane-sftp") ++count;
  }
  return count;
}

// Logs the tab in (the host's key, then the password) unless it needs neither now, and
// waits until it is connected.
bool log_in(ExplorerTab* tab) {
  return QTest::qWaitFor(
      [&] {
        if (auto* trust = shown_dialog("host-key-unknown-dialog", 0)) trust->confirm();
        if (auto* password = shown_dialog("ssh-auth-dialog", 0)) {
          ui::find_element<shared::TextInput>(password, "ssh-auth-input-0")->setText("typed");
          password->confirm();
        }
        return tab->connection_state() == ExplorerConnection::Connected;
      },
      30000);
}

class SftpTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(home_.path() / ".ssh");
    fs::create_directories(server_.dir() / "shared" / "inner");
    std::ofstream(server_.dir() / "shared" / "notes.txt") << "n";
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), false, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    ASSERT_TRUE(added);
    host_ = *added;
  }

  testsupport::SshdServer server_{password_only()};
  testsupport::TempDir data_{"korvane-sftp-tabs"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;

  // The workspace's first explorer tab, opened on the test host; `id` is its number.
  ExplorerTab* open_explorer(Workspace* w, std::uint64_t& id) {
    dispatch(w, app::ActionId::OpenExplorer, host_);
    id = w->explorers().panels().begin()->first;
    return dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  }

  // Opens an SFTP tab on the host, logs in and drops the session's connection under it;
  // returns the tab's id once the tab knows it is no longer connected.

  std::uint64_t open_and_lose_explorer(Workspace* w) {
    std::uint64_t id = 0;
    auto* tab = open_explorer(w, id);
    if (tab == nullptr || !log_in(tab)) return id;
    for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
    (void)QTest::qWaitFor([&] { return tab->connection_state() == ExplorerConnection::NotConnected; }, 20000);
    return id;
  }
};

// A new host's key and then its password are asked through the window's queue; the
// answers reach the tab's worker, which connects and lists the home folder, and the
// remote pane then opens a folder by command. Quitting joins the worker's thread.
TEST_F(SftpTabs, HostKeyAndPasswordAnsweredThroughTheQueueThenQuitJoinsTheWorker) {
  const int before = sftp_threads();
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::OpenExplorer, host_);
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  const std::uint64_t id = w->explorers().panels().begin()->first;
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->tab_title(), QString::fromUtf8("loopback \u00B7 SFTP"));
  EXPECT_EQ(w->active_tab(), (app::TabRef{app::TabKind::Sftp, id}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sftp_threads() == before + 1; }, 5000));

  shared::Dialog* trust = shown_dialog("host-key-unknown-dialog");
  ASSERT_NE(trust, nullptr) << server_.log();
  trust->confirm();
  shared::Dialog* password = shown_dialog("ssh-auth-dialog");
  ASSERT_NE(password, nullptr) << server_.log();
  auto* input = ui::find_element<shared::TextInput>(password, "ssh-auth-input-0");
  ASSERT_NE(input, nullptr);
  input->setText("typed once");
  password->confirm();

  auto& remote = tab->view().remote_pane();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remote.path().empty() && !explorer::qt::testing::loading(remote); }, 30000))
      << server_.log();
  EXPECT_EQ(tab->connection_state(), ExplorerConnection::Connected);
  app::ExplorerCommand go;
  go.kind = app::ExplorerCommandKind::GoTo;
  go.path = fs::canonical(server_.dir() / "shared").string();
  w->explorers().handle({id, go, std::nullopt});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return remote.path() == *go.path && !explorer::qt::testing::loading(remote); }, 15000));
  EXPECT_EQ(shown(remote), (std::vector<std::string>{"..", "inner", "notes.txt"}));
  // The local pane lists this computer's home folder.
  auto& local = tab->view().local_pane();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !explorer::qt::testing::loading(local) && local.path() == home_.path().string(); }, 15000));
  EXPECT_EQ(shown(local), (std::vector<std::string>{".."}));  // .ssh is hidden

  // The header shows the connection's round trip beside the title, and not once it is lost.
  const std::string badge = "sftp-latency-" + std::to_string(id);
  shared::LatencyLabel* latency = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (latency = ui::find_element<shared::LatencyLabel>(w, badge)); }, 10000));
  EXPECT_TRUE(latency->text().endsWith(" ms")) << latency->text().toStdString();
  // The status bar speaks of the tab in front: its host and connection, then what was lost.
  const auto status = [&] {
    auto* label = w->findChild<QLabel*>("status-connection-label");
    return label ? label->text().toStdString() : std::string();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Connected to loopback"; }, 5000)) << status();
  for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui::find_element<shared::LatencyLabel>(w, badge) == nullptr; }, 20000));
  const std::string lost = "Not connected to loopback: " + i18n::localize("sftp.worker.dropped").toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return status() == lost; }, 10000)) << status();

  built.reset();
  EXPECT_EQ(sftp_threads(), before) << "every worker thread was joined at quit";
}

// Closing a tab whose transfer still runs asks first: keeping it leaves the tab and its
// batch, stopping closes it. Meanwhile the tab's header shows that it transfers.
TEST_F(SftpTabs, ClosingWithARunningTransferAsks) {
  std::ofstream(server_.dir() / "shared" / "notes.txt") << "remote";
  std::ofstream(home_.path() / "notes.txt") << "local";
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  std::uint64_t id = 0;
  auto* tab = open_explorer(w, id);
  ASSERT_NE(tab, nullptr);
  shown_dialog("host-key-unknown-dialog")->confirm();
  shared::Dialog* password = shown_dialog("ssh-auth-dialog");
  ASSERT_NE(password, nullptr) << server_.log();
  ui::find_element<shared::TextInput>(password, "ssh-auth-input-0")->setText("typed");
  password->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->connection_state() == ExplorerConnection::Connected; }, 30000));

  // A download that waits on its conflict question is a running transfer.
  app::ExplorerCommand start;
  start.kind = app::ExplorerCommandKind::StartBatch;
  start.direction = app::TransferDirection::Download;
  start.paths = {fs::canonical(server_.dir() / "shared" / "notes.txt").string()};
  start.target = home_.path().string();
  w->explorers().handle({id, start, std::nullopt});
  shared::Dialog* question = shown_dialog("transfer-question");
  ASSERT_NE(question, nullptr) << server_.log();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ui::find_element<QWidget>(w, "explorer-tab-transfer-" + std::to_string(id)) != nullptr; }, 5000));

  // A stopped batch is unfinished too: it waits in the queue to be resumed.
  app::ExplorerCommand stop;
  stop.kind = app::ExplorerCommandKind::Stop;
  w->explorers().handle({id, stop, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->view().transfers()->batch_in_flight(); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([] { return shown_dialog("transfer-question", 0) == nullptr; }, 5000));
  ASSERT_TRUE(tab->view().transfers()->has_unfinished());
  dispatch(w, app::ActionId::CloseExplorer, id);
  shared::Dialog* ask = shown_dialog("close-transfer-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), "Stop the download and close?");
  EXPECT_EQ(ask->footer()->cancel_button()->text(), "Keep downloading");
  ask->cancel();
  QTest::qWait(50);  // a while in which the tab, were it closed, would go
  EXPECT_EQ(w->explorers().panels().size(), 1u) << "kept";
  dispatch(w, app::ActionId::CloseExplorer, id);
  ask = shown_dialog("close-transfer-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->explorers().panels().empty(); }, 5000));
  EXPECT_EQ(std::ifstream(home_.path() / "notes.txt").get(), 'l') << "the stopped download changed nothing";
}

// Pastes plain text, not files, into the remote pane of the explorer tab: the explorer says
// in a notice why nothing is uploaded.
void paste_text_to_remote(Workspace* w, std::uint64_t explorer) {
  QApplication::clipboard()->setText("just some words");
  app::ExplorerCommand paste;
  paste.kind = app::ExplorerCommandKind::Paste;
  paste.side = app::PaneSide::Remote;
  w->explorers().handle({explorer, paste, std::nullopt});
}

// A dialog opened for one connection does nothing once the tab has connected anew: a new
// folder's name confirmed after a Reconnect makes no folder, and an upload confirmed
// then sends nothing.
TEST_F(SftpTabs, DialogsOpenedBeforeAReconnectActNoMore) {
  std::ofstream(home_.path() / "up.txt") << "local";
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  std::uint64_t id = 0;
  auto* tab = open_explorer(w, id);
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(log_in(tab)) << server_.log();
  const fs::path shared_folder = fs::canonical(server_.dir() / "shared");
  app::ExplorerCommand go;
  go.kind = app::ExplorerCommandKind::GoTo;
  go.side = app::PaneSide::Remote;
  go.path = shared_folder.string();
  w->explorers().handle({id, go, std::nullopt});
  auto& remote = tab->view().remote_pane();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return remote.path() == *go.path && !explorer::qt::testing::loading(remote); }, 15000));
  const auto reconnect = [&] {
    const auto before = tab->connection_number();
    app::ExplorerCommand again;
    again.kind = app::ExplorerCommandKind::Reconnect;
    w->explorers().handle({id, again, std::nullopt});
    return QTest::qWaitFor([&] { return tab->connection_number() > before; }, 5000) && log_in(tab);
  };

  app::ExplorerCommand make;
  make.kind = app::ExplorerCommandKind::New;
  make.side = app::PaneSide::Remote;
  w->explorers().handle({id, make, std::nullopt});
  QPointer<shared::Dialog> name = shown_dialog("name-dialog", 5000);
  ASSERT_NE(name, nullptr);
  ui::find_element<shared::TextInput>(name, "entry-name")->setText("made");
  ASSERT_TRUE(reconnect()) << server_.log();
  ASSERT_TRUE(name) << "the name question stays open";
  name->confirm();
  QTest::qWait(300);  // a while in which a folder, were it asked for, would be made
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer::qt::testing::loading(remote); }, 15000));
  EXPECT_FALSE(fs::exists(shared_folder / "made")) << "confirmed for the connection before";

  app::ExplorerCommand upload;
  upload.kind = app::ExplorerCommandKind::UploadPaths;
  upload.paths = {(home_.path() / "up.txt").string()};
  upload.target = shared_folder.string();
  w->explorers().handle({id, upload, std::nullopt});
  QPointer<shared::Dialog> offer = shown_dialog("upload-dialog", 5000);
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(reconnect()) << server_.log();
  if (offer) offer->confirm();
  QTest::qWait(300);  // a while in which an upload, were it started, would show
  EXPECT_FALSE(tab->has_unfinished_transfers());
  EXPECT_FALSE(fs::exists(shared_folder / "up.txt"));

  // The same question asked of this connection is carried out.
  w->explorers().handle({id, make, std::nullopt});
  name = shown_dialog("name-dialog", 5000);
  ASSERT_NE(name, nullptr);
  ui::find_element<shared::TextInput>(name, "entry-name")->setText("made");
  name->confirm();
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(shared_folder / "made"); }, 15000));
}

// A reconnect that could not connect, in Japanese: the status bar says why in the user's
// language, as a terminal's failed connection does, not in the English words of its steps.
TEST_F(SftpTabs, AFailedReconnectIsToldInTheStatusBarInTheUsersLanguage) {
  i18n::set_locale("ja");
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  const std::uint64_t id = open_and_lose_explorer(w);
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->connection_state(), ExplorerConnection::NotConnected) << server_.log();
  server_.stop();  // nothing listens on the host's port any more
  const auto before = tab->connection_number();
  app::ExplorerCommand again;
  again.kind = app::ExplorerCommandKind::Reconnect;
  w->explorers().handle({id, again, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return tab->connection_number() > before && tab->connection_state() == ExplorerConnection::NotConnected; },
      20000));
  const std::string state = i18n::localize("workspace.status.disconnected_from", {{"name", "loopback"}}).toStdString();
  const std::string expected =
      i18n::localize("workspace.status.problem",
                     {{"state", state}, {"problem", i18n::localize("ssh.error.refused").toStdString()}})
          .toStdString();
  // The bar makes its label anew as the state changes: it is looked up each time.
  const auto status = [&] {
    auto* label = w->findChild<QLabel*>("status-connection-label");
    return label ? label->text().toStdString() : std::string();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return status() == expected; }, 10000)) << status();
  QApplication::processEvents();
  auto* label = w->findChild<QLabel*>("status-connection-label");
  ASSERT_NE(label, nullptr);
  QString drawn;
  for (const auto& t : testsupport::drawn_texts(*label)) drawn += t.text;
  EXPECT_EQ(drawn.toStdString(), expected) << "as drawn";
  i18n::set_locale("en");
}

// A lost connection told in English reads in Japanese once the user switches the language
// in the settings, and in English again after: the status bar words the tab's problem anew.
TEST_F(SftpTabs, TheStatusBarsProblemFollowsALanguageSwitch) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760}, true);
  Workspace* w = built->workspace;
  const std::uint64_t id = open_and_lose_explorer(w);
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->connection_state(), ExplorerConnection::NotConnected) << server_.log();
  const auto expected = [] {
    const std::string state =
        i18n::localize("workspace.status.disconnected_from", {{"name", "loopback"}}).toStdString();
    return i18n::localize("workspace.status.problem",
                          {{"state", state}, {"problem", i18n::localize("sftp.worker.dropped").toStdString()}})
        .toStdString();
  };
  const auto drawn = [&] {
    QString out;
    if (auto* label = w->findChild<QLabel*>("status-connection-label"))
      for (const auto& t : testsupport::drawn_texts(*label)) out += t.text;
    return out.toStdString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawn() == expected(); }, 10000)) << drawn();
  const std::pair<settings::UiLanguage, std::string_view> switches[] = {{settings::UiLanguage::Ja, "ja"},
                                                                        {settings::UiLanguage::En, "en"}};
  for (const auto& [language, locale] : switches) {
    settings::update_settings(*w->settings(), [&](settings::AppSettings& s) { s.language = language; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    ASSERT_EQ(i18n::current_locale(), locale);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn() == expected(); }, 10000)) << locale << ": " << drawn();
  }
}

// One lost connection has one reason: the question that Refresh opens names the loss as the
// status bar does, in each language, not in other words of its own.
TEST_F(SftpTabs, TheLostConnectionsQuestionGivesTheStatusBarsReason) {
  for (const char* locale : {"en", "ja"}) {
    SCOPED_TRACE(locale);
    i18n::set_locale(locale);
    auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
    Workspace* w = built->workspace;
    const std::uint64_t id = open_and_lose_explorer(w);
    auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->connection_state(), ExplorerConnection::NotConnected) << server_.log();
    const auto without_blanks = [](QWidget& widget) {
      QString out;
      for (const auto& t : testsupport::drawn_texts(widget)) out += t.text;
      return out.remove(u' ').toStdString();
    };
    const auto bar = [&] {
      auto* label = w->findChild<QLabel*>("status-connection-label");
      return label ? without_blanks(*label) : std::string();
    };
    const std::string reason = QString(i18n::localize("sftp.worker.dropped_short")).remove(u' ').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar().find(reason) != std::string::npos; }, 10000)) << bar();
    auto* refresh = ui::find_element<QAbstractButton>(&tab->view().remote_pane(), "refresh");
    ASSERT_NE(refresh, nullptr);
    refresh->click();
    QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog", 5000);
    ASSERT_NE(lost, nullptr);
    auto* says = ui::find_element<QLabel>(lost, "dialog-description");
    ASSERT_NE(says, nullptr);
    QApplication::processEvents();
    const std::string drawn = without_blanks(*says);
    EXPECT_EQ(drawn.rfind(reason, 0), 0u) << drawn;
    const std::string other = QString(i18n::localize("explorer.connection.lost")).remove(u' ').toStdString();
    EXPECT_EQ(drawn.find(other), std::string::npos) << drawn;
    lost->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(lost); }, 5000));
  }
  i18n::set_locale("en");
}

// While the connection is lost, the commands that need it say so and offer Reconnect
// instead of doing nothing.
TEST_F(SftpTabs, TransferCommandsWhileLostSaySoAndOfferReconnect) {
  std::ofstream(home_.path() / "up.txt") << "local";
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  const std::uint64_t id = open_and_lose_explorer(w);
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->connection_state(), ExplorerConnection::NotConnected) << server_.log();

  using K = app::ExplorerCommandKind;
  const auto make = [&](K kind, app::PaneSide side = app::PaneSide::Remote) {
    app::ExplorerCommand c;
    c.kind = kind;
    c.side = side;
    return c;
  };
  app::ExplorerCommand dropped = make(K::UploadPaths);
  dropped.paths = {(home_.path() / "up.txt").string()};
  dropped.target = "/tmp";
  app::ExplorerCommand dragged = make(K::DownloadPaths);
  dragged.paths = {"/etc/hostname"};
  dragged.target = home_.path().string();
  app::ExplorerCommand start = dragged;
  start.kind = K::StartBatch;
  start.direction = app::TransferDirection::Download;
  const std::vector<std::pair<const char*, app::ExplorerCommand>> cases = {
      {"F5 in the local list", make(K::Transfer, app::PaneSide::Local)},
      {"F5 in the remote list", make(K::Transfer)},
      {"a drop on the remote pane", dropped},
      {"a drag to the local pane", dragged},
      {"Paste", make(K::Paste)},
      {"Choose files", make(K::ChooseUpload)},
      {"a confirmed batch", start},
  };
  for (const auto& [what, c] : cases) {
    w->explorers().handle({id, c, std::nullopt});
    QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog", 5000);
    ASSERT_NE(lost, nullptr) << what;
    EXPECT_NE(ui::find_element<QWidget>(lost, "connection-lost-reconnect"), nullptr) << what;
    lost->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(lost); }, 5000)) << what;
  }
  EXPECT_FALSE(tab->has_unfinished_transfers()) << "nothing was queued";

  // The remote pane's Refresh stays offered, and says so too.
  auto* refresh = ui::find_element<QAbstractButton>(&tab->view().remote_pane(), "refresh");
  ASSERT_NE(refresh, nullptr);
  ASSERT_TRUE(refresh->isEnabled());
  refresh->click();
  EXPECT_NE(shown_dialog("connection-lost-dialog", 5000), nullptr);
}

// A click on a toolbar button leaves the keys in the list: on a switch of either pane, and
// on the remote pane's Refresh while the connection is lost, through the question's
// Reconnect, while the host connects (Refresh is disabled meanwhile) and once it is back.
TEST_F(SftpTabs, AClickOnAToolbarButtonLeavesTheKeysInTheList) {
  // Wide enough for both toolbars whole in any font a test before left: no button folded away.
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {2400, 900});
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  Workspace* w = built->workspace;
  std::uint64_t id = 0;
  auto* tab = open_explorer(w, id);
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(log_in(tab)) << server_.log();
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  explorer::qt::FilePane& remote = tab->view().remote_pane();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !remote.path().empty() && !explorer::qt::testing::loading(remote); }, 15000));
  const auto keys = [] {
    const QWidget* now = QApplication::focusWidget();
    return "the keys went to " + (now ? now->objectName().toStdString() : std::string("nothing"));
  };
  // The list takes the keys as a click gives them; the button is clicked as the user does.
  const auto click_in = [&](explorer::qt::FilePane& pane, const char* button_id) {
    QWidget* rows = pane.table()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(rows->width() / 2, rows->height() - 2));
    if (QApplication::focusWidget() != pane.table()) return false;
    auto* button = ui::find_element<QWidget>(&pane, button_id);
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
  };
  for (explorer::qt::FilePane* pane : {&tab->view().local_pane(), &remote}) {
    SCOPED_TRACE(pane->remote() ? "remote pane" : "local pane");
    ASSERT_TRUE(click_in(*pane, "hidden-files"));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), pane->table()) << keys();
  }

  for (pid_t child : ssh::testing::children_of(server_.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->connection_state() == ExplorerConnection::NotConnected; }, 20000));
  const std::uint64_t before = tab->connection_number();
  ASSERT_TRUE(click_in(remote, "refresh"));
  QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog", 5000);
  ASSERT_NE(lost, nullptr);
  auto* again = ui::find_element<QWidget>(lost, "connection-lost-reconnect");
  ASSERT_NE(again, nullptr);
  QTest::mouseClick(again, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(lost); }, 5000));
  // The window is active again once the question has gone, as the desktop makes it.
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->connection_number() > before; }, 5000)) << "Reconnect starts anew";
  EXPECT_EQ(QApplication::focusWidget(), remote.table()) << "while it connects: " << keys();
  ASSERT_TRUE(log_in(tab)) << server_.log();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explorer::qt::testing::loading(remote); }, 15000));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), remote.table()) << "once connected: " << keys();
}

// Paste with text on the clipboard, not files: a plain notice says why nothing is uploaded.
TEST_F(SftpTabs, PastingTextInsteadOfFilesSaysSoInAPlainNotice) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  built->window.show();
  Workspace* w = built->workspace;
  std::uint64_t id = 0;
  auto* tab = open_explorer(w, id);
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(log_in(tab)) << server_.log();
  paste_text_to_remote(w, id);
  const QString said = i18n::localize("explorer.paste.no_files");
  shared::Toast* notice = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
          if (toast->notification().message == said) notice = toast;
        return notice != nullptr;
      },
      5000));
  const QImage drawn = notice->grab().toImage();
  for (const char* tone : {"info", "success", "warning", "danger"})
    EXPECT_EQ(shared::testing::pixels_near(drawn, shared::tone_color(tone)), 0) << tone;
}

// A finished download marks the tab until the user comes back to the explorer; the
// queue's header says how it ended all along.
TEST_F(SftpTabs, TheFinishedTransferMarkGoesWhenTheExplorerHasTheFocus) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  built->window.show();
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  Workspace* w = built->workspace;
  std::uint64_t id = 0;
  auto* tab = open_explorer(w, id);
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(log_in(tab)) << server_.log();
  w->host_panel()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->isAncestorOf(QApplication::focusWidget()); }, 2000));
  app::ExplorerCommand start;
  start.kind = app::ExplorerCommandKind::StartBatch;
  start.direction = app::TransferDirection::Download;
  start.paths = {fs::canonical(server_.dir() / "shared" / "notes.txt").string()};
  start.target = home_.path().string();
  w->explorers().handle({id, start, std::nullopt});
  const std::string mark = "explorer-tab-transfer-" + std::to_string(id);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return fs::exists(home_.path() / "notes.txt") && !tab->has_unfinished_transfers(); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::find_element<QWidget>(w, mark) != nullptr; }, 5000))
      << "the finished download is marked while the user is elsewhere";
  // Drawn in the colour of a quick round trip, not in the grey of the queue's own mark: its
  // thin strokes blend with the tab, so their hue is what tells.
  const QImage finished = ui::find_element<QWidget>(w, mark)->grab().toImage();
  const QColor success = shared::tone_color("success");
  int of_success = 0;
  for (int y = 0; y < finished.height(); ++y)
    for (int x = 0; x < finished.width(); ++x) {
      const QColor c = finished.pixelColor(x, y);
      if (c.hsvSaturation() > 60 && std::abs(c.hsvHue() - success.hsvHue()) < 15) ++of_success;
    }
  EXPECT_GT(of_success, 0);
  built->window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&built->window));
  tab->focus_target()->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tab->focus_target(); }, 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui::find_element<QWidget>(w, mark) == nullptr; }, 5000));
  // The queue's own header keeps the result: only the tab lets go of what was seen.
  auto* summary = ui::find_element<QWidget>(tab, "queue-transfer-indicator-" + std::to_string(id));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->isVisibleTo(&built->window));
  auto* said = summary->findChild<QLabel*>();
  ASSERT_NE(said, nullptr);
  EXPECT_EQ(said->text(), "Transfer complete");
  EXPECT_TRUE(said->isVisibleTo(&built->window));
}

// The tab's header names the host and closes the tab; a rename gives it a title of its
// own, and an empty name gives the default back.
TEST_F(SftpTabs, TabHeaderClosesAndItsMenuRenames) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  std::uint64_t id = 0;
  auto* tab = open_explorer(w, id);
  ASSERT_NE(tab, nullptr);
  auto* title = ui::find_element<shared::ClosableTabTitle>(w, "explorer-tab-" + std::to_string(id));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(shared::testing::tab_title_name(title), QString::fromUtf8("loopback \u00B7 SFTP"));

  // The menu of a saved host's tab: its host's entries, then the shared closing ones.
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, {4, 4}, title->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(title, &right_click);
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 2000));
  std::vector<std::string> items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && !a->objectName().startsWith("tab-menu")) items.push_back(a->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Rename tab…", "Open SFTP", "Copy IP", "Show in host list", "Reconnect",
                                             "Sync browsing"}));
  for (QAction* a : menu->actions())
    if (a->objectName() == "explorer-tab-sync-browsing") a->trigger();
  menu->close();
  EXPECT_TRUE(tab->sync_browsing());

  dispatch(w, app::ActionId::RenameExplorer, id);
  shared::Dialog* rename = shown_dialog("rename-tab-dialog", 5000);
  ASSERT_NE(rename, nullptr);
  ui::find_element<shared::TextInput>(rename, "rename-tab-input")->setText("  files  ");
  rename->confirm();
  EXPECT_EQ(tab->tab_title(), "files");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    auto* now = ui::find_element<shared::ClosableTabTitle>(w, "explorer-tab-" + std::to_string(id));
    return now && shared::testing::tab_title_name(now) == "files";
  }));
  dispatch(w, app::ActionId::RenameExplorer, id);
  rename = shown_dialog("rename-tab-dialog", 5000);
  ASSERT_NE(rename, nullptr);
  ui::find_element<shared::TextInput>(rename, "rename-tab-input")->clear();
  rename->confirm();
  EXPECT_EQ(tab->tab_title(), QString::fromUtf8("loopback \u00B7 SFTP"));

  auto* close = ui::find_element<QAbstractButton>(w, "close-explorer-" + std::to_string(id));
  ASSERT_NE(close, nullptr);
  close->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->explorers().panels().empty(); }, 5000));
}

// An sftp:// link asks first, then opens an SFTP tab (not a terminal) on a host of its own.
TEST_F(SftpTabs, AnSftpLinkOpensAnSftpTabAfterAsking) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  w->open_launch_link({"sftp://" + server_.user() + "@127.0.0.1:" + std::to_string(server_.port()), {}, {}});
  shared::Dialog* ask = shown_dialog("link-confirm-dialog", 5000);
  ASSERT_NE(ask, nullptr);
  ask->confirm();
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  EXPECT_EQ(w->terminals().size(), 0u);
  EXPECT_NE(w->explorers().panels().begin()->second->host_id(), host_);
  EXPECT_TRUE(w->hosts()->data().is_temporary_host(w->explorers().panels().begin()->second->host_id()));
}

// At the window's first and least sizes, with the hosts list open or closed and in each
// language, a connecting SFTP tab lies inside the window: both tables are whole and every
// toolbar control shown lies inside its pane, none laid past its edge.
TEST_F(SftpTabs, TheTabFitsTheWindowWithOrWithoutTheHostsList) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 800});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::OpenExplorer, host_);
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panels().begin()->second);
  ASSERT_NE(tab, nullptr);
  QWidget& window = built->window;
  const auto in_window = [&](const QWidget* widget) { return QRect(widget->mapTo(&window, QPoint()), widget->size()); };
  for (const QSize size : {QSize(1280, 800), QSize(960, 600)}) {
    for (const bool hosts : {true, false}) {
      for (const char* locale : {"en", "ja", "zh-CN"}) {
        i18n::set_locale(locale);
        window.resize(size);
        w->resize(size);
        if ((w->chrome().current_sidebar_page() == SidebarPage::Hosts) != hosts)
          w->chrome().toggle_sidebar_page(SidebarPage::Hosts);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        const std::string where = std::string(locale) + " at " + std::to_string(size.width()) + "x" +
                                  std::to_string(size.height()) + (hosts ? " with" : " without") + " the hosts list";
        ASSERT_TRUE(tab->isVisible()) << where;
        EXPECT_TRUE(window.rect().contains(in_window(tab))) << where;
        for (explorer::qt::FilePane* pane : {&tab->view().local_pane(), &tab->view().remote_pane()}) {
          const QRect area = in_window(pane);
          auto* table = ui::find_element<QWidget>(pane, pane->remote() ? "remote-file-table" : "local-file-table");
          ASSERT_NE(table, nullptr);
          EXPECT_TRUE(area.contains(in_window(table))) << where;
          EXPECT_TRUE(window.rect().contains(in_window(table))) << where;
          for (QAbstractButton* control : pane->findChildren<QAbstractButton*>()) {
            if (!control->isVisibleTo(pane) || control->window() != &window) continue;
            EXPECT_TRUE(area.contains(in_window(control)))
                << control->objectName().toStdString() << " of the " << (pane->remote() ? "remote" : "local")
                << " pane, " << where;
          }
        }
      }
    }
  }
  i18n::set_locale("en");
}

// A telnet host has no SFTP tab; a second tab of the same host opens from the first.
TEST_F(SftpTabs, OnlySshHostsOpenAndASecondTabOpensFromTheFirst) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760});
  Workspace* w = built->workspace;
  auto telnet = hosts::new_telnet_draft();
  telnet.address = "127.0.0.1";
  telnet.name = "old";
  auto added = w->hosts()->update([&](hosts::HostData& d) { return hosts::add_host(d, std::move(telnet)); });
  ASSERT_TRUE(added);
  dispatch(w, app::ActionId::OpenExplorer, *added);
  EXPECT_TRUE(w->explorers().panels().empty());
  dispatch(w, app::ActionId::OpenExplorer, host_);
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  const std::uint64_t first = w->explorers().panels().begin()->first;
  dispatch(w, app::ActionId::OpenSftpFromExplorer, first);
  ASSERT_EQ(w->explorers().panels().size(), 2u);
  auto* one = dynamic_cast<ExplorerTab*>(w->explorers().panel(first));
  auto* two = dynamic_cast<ExplorerTab*>(w->explorers().panels().rbegin()->second);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->typed(), two->typed()) << "the second tab logs in with what was typed for the first";
}

// The pane order on the settings tab moves the panes of the SFTP tabs already open, and
// a tab opened after it starts so.
TEST_F(SftpTabs, ThePaneOrderReachesOpenTabsAtOnce) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1200, 760}, true);
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::OpenExplorer, host_);
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  auto* open = dynamic_cast<ExplorerTab*>(w->explorers().panels().begin()->second);
  auto first_pane = [](ExplorerTab* tab) { return ui::find_element<QSplitter>(tab, "explorer-panes")->widget(0); };
  EXPECT_EQ(first_pane(open), &open->view().local_pane());

  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::OpenSettings)));
  constexpr std::size_t kSftp = 2;
  auto* settings_tab = static_cast<settings_panel::SettingsPanel*>(w->dock_tabs().panels().settings_tab());
  settings_tab->show_category(kSftp);
  QComboBox* order = nullptr;
  for (QWidget* row : settings_tab->findChildren<QWidget*>("setting-row"))
    if (row->property("settingKey").toString() == "settings.sftp.pane_layout" && row->isVisibleTo(settings_tab))
      order = ui::find_element<QComboBox>(row, "setting-select");
  ASSERT_NE(order, nullptr);
  order->setCurrentIndex(1);
  Q_EMIT order->activated(1);
  ASSERT_EQ(w->settings()->record().sftp_pane_layout, settings::SftpPaneLayout::RemoteLeft);
  EXPECT_EQ(first_pane(open), &open->view().remote_pane());

  dispatch(w, app::ActionId::OpenExplorer, host_);
  ASSERT_EQ(w->explorers().panels().size(), 2u);
  auto* later = dynamic_cast<ExplorerTab*>(w->explorers().panels().rbegin()->second);
  EXPECT_EQ(first_pane(later), &later->view().remote_pane());
  settings::update_settings(*w->settings(),
                            [](settings::AppSettings& s) { s.sftp_pane_layout = settings::SftpPaneLayout::LocalLeft; });
  EXPECT_EQ(first_pane(open), &open->view().local_pane());
  EXPECT_EQ(first_pane(later), &later->view().local_pane());
}

// The Files tool of a remote terminal runs its SFTP session over the terminal's own
// connection, connects again when the terminal does, and goes with the terminal's tab.
class FilesTool : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(home_.path() / ".ssh");
    fs::copy_file(server_.client_key(), home_.path() / ".ssh" / "id_ed25519");
    fs::permissions(home_.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(server_.dir() / "shared" / "inner");
    std::ofstream(server_.dir() / "shared" / "notes.txt") << "n";
    host_ = save_host(data_.path());
    ASSERT_NE(host_, hosts::Id{});
  }

  // The loopback host saved in the data folder, its key trusted there; its id, 0 when it
  // could not be saved.
  hosts::Id save_host(const fs::path& data) {
    auto started = hosts::start_host_data(data);
    EXPECT_FALSE(started.problem);
    if (started.problem) return {};
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    EXPECT_TRUE(added);
    if (!added) return {};
    std::ofstream(data / "known_hosts") << "[127.0.0.1]:" << server_.port() << " " << server_.host_public_key();
    return *added;
  }

  // The plain shell of quick_shell(), and the SFTP server for the subsystem, which the
  // forced command would otherwise stand in for.
  static testsupport::SshdOptions shell_and_sftp() {
    testsupport::SshdOptions options;
    options.extra_config = {
        R"(ForceCommand if [ "$SSH_ORIGINAL_COMMAND" = "internal-sftp" ] || [ "$SSH_ORIGINAL_COMMAND" = "sftp" ]; )"
        R"(then exec /usr/lib/openssh/sftp-server; elif [ -n "$SSH_ORIGINAL_COMMAND" ]; then )"
        R"(exec /bin/sh -c "$SSH_ORIGINAL_COMMAND"; else exec /bin/sh -i; fi)"};
    return options;
  }
  testsupport::SshdServer server_{shell_and_sftp()};
  testsupport::TempDir data_{"korvane-files-tool"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

TEST_F(FilesTool, BrowsesOverTheTerminalsConnectionAndGoesWithIt) {
  // The user's Downloads folder is where the tool's downloads go.
  const fs::path downloads = home_.path() / "Fetched";
  fs::create_directories(downloads);
  fs::create_directories(home_.path() / ".config");
  std::ofstream(home_.path() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home_.path() / ".config").string());
  const int before = sftp_threads();
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto* terminal = w->terminal_panel(1);
  ASSERT_NE(terminal, nullptr);
  const auto running = [&] { return terminal->view().engine().lifecycle().state == terminal::LifecycleState::Running; };
  ASSERT_TRUE(QTest::qWaitFor(running, 30000)) << server_.log();

  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Files})));
  ASSERT_EQ(w->chrome().current_tool(), settings::SidebarTool::Files);
  const auto attached = w->explorers().of_terminal({app::TabKind::RemoteTerminal, 1});
  ASSERT_TRUE(attached);
  auto* files = dynamic_cast<ExplorerTab*>(w->explorers().panel(*attached));
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->files_tool());
  EXPECT_EQ(w->chrome().tool_sidebar()->files_panel(), files);
  EXPECT_TRUE(files->isVisible());
  EXPECT_FALSE(files->view().local_pane().isVisible());
  EXPECT_EQ(w->dock()->panels().size(), 1u) << "no tab of its own";
  auto& remote = files->view().remote_pane();
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000))
      << server_.log();
  app::ExplorerCommand go;
  go.kind = app::ExplorerCommandKind::GoTo;
  go.path = fs::canonical(server_.dir() / "shared").string();
  w->explorers().handle({*attached, go, std::nullopt});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return remote.path() == *go.path && !explorer::qt::testing::loading(remote); }, 15000));
  EXPECT_EQ(shown(remote), (std::vector<std::string>{"..", "inner", "notes.txt"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return sftp_threads() == before + 1; }, 5000));
  auto& local = files->view().local_pane();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return local.path() == downloads.string() && !explorer::qt::testing::loading(local); }, 15000))
      << local.path();
  // A file the editor cannot take is offered as a download, into that folder (once the
  // question about following the shell is out of the way: one dialog at a time).
  if (auto* setup = shown_dialog("follow-setup-dialog", 0)) setup->cancel();
  std::ofstream(server_.dir() / "shared" / "blob.bin", std::ios::binary) << std::string("\0\1\2\3", 4);
  app::ExplorerCommand edit;
  edit.kind = app::ExplorerCommandKind::Edit;
  edit.side = app::PaneSide::Remote;
  edit.path = (fs::canonical(server_.dir() / "shared") / "blob.bin").string();
  w->explorers().handle({*attached, edit, std::nullopt});
  shared::Dialog* refused = shown_dialog("open-refused-dialog", 15000);
  ASSERT_NE(refused, nullptr);
  ASSERT_NE(ui::find_element<QWidget>(refused, "open-refused-download"), nullptr);
  refused->confirm();
  shared::Dialog* download = shown_dialog("download-dialog", 5000);
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(ui::find_element<shared::TextInput>(download, "download-target")->text().toStdString(), downloads.string());
  download->cancel();

  // The terminal's connection goes and comes back: so does the explorer's.
  const auto first = files->connection_number();
  dispatch(w, app::ActionId::ReconnectTerminal, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_number() > first; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000))
      << server_.log();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return remote.path() == *go.path && !explorer::qt::testing::loading(remote); }, 15000));

  QPointer<ExplorerTab> alive(files);
  dispatch(w, app::ActionId::CloseTerminal, 1);
  EXPECT_FALSE(alive);
  EXPECT_FALSE(w->explorers().of_terminal({app::TabKind::RemoteTerminal, 1}));
  EXPECT_EQ(sftp_threads(), before) << "the worker's thread was joined";
}

// A notice leaves every explorer's toolbar rows, its path bar and its column titles to be
// clicked, in an SFTP tab and in the Files tool beside a terminal, whatever the window's size
// and the interface font: it stands below them, at the window's right.
TEST_F(FilesTool, ANoticeLeavesThePanesToolbarsClear) {
  // The look the applied settings give is put back for the next test.
  const shared::testing::ThemeForATest theme;
  struct Window {
    const char* name;
    std::function<std::optional<std::uint64_t>(Workspace*, hosts::Id)> open;  // the explorer shown
  };
  const Window windows[] = {
      {"SFTP tab",
       [&](Workspace* w, hosts::Id host) -> std::optional<std::uint64_t> {
         dispatch(w, app::ActionId::OpenExplorer, host);
         if (w->explorers().panels().empty()) return std::nullopt;
         return w->explorers().panels().begin()->first;
       }},
      {"Files tool",
       [&](Workspace* w, hosts::Id host) -> std::optional<std::uint64_t> {
         dispatch(w, app::ActionId::ConnectHost, host);
         auto* terminal = w->terminal_panel(1);
         if (!terminal ||
             !QTest::qWaitFor(
                 [&] { return terminal->view().engine().lifecycle().state == terminal::LifecycleState::Running; },
                 30000))
           return std::nullopt;
         ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool,
                                                                 app::ToolChoice{settings::SidebarTool::Files})));
         return w->explorers().of_terminal({app::TabKind::RemoteTerminal, 1});
       }},
  };
  for (const Window& window_case : windows) {
    for (const QSize size : {QSize(1280, 720), QSize(1600, 1000)}) {
      SCOPED_TRACE(std::string(window_case.name) + " at " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      // A window of its own, which restores nothing of the one before.
      testsupport::TempDir data{"korvane-toast-bars"};
      const hosts::Id host = save_host(data.path());
      ASSERT_NE(host, hosts::Id{});
      // The settings applied as the program applies them: the interface font among them.
      auto built = build_test_workspace(data.path(), std::nullopt, false, size, true);
      QWidget& window = built->window;
      Workspace* w = built->workspace;
      // The offer to follow the shell's folder would take the notice into its dialog.
      settings::update_settings(*built->settings(),
                                [](settings::AppSettings& s) { s.file_sidebar.detect_directory_follow = false; });
      // A notice that already stands when the explorer opens keeps clear of it too.
      shared::push_notification(w, {shared::NotificationKind::Warning,
                                    {},
                                    QStringLiteral("Standing before the explorer opened"),
                                    std::nullopt,
                                    std::chrono::milliseconds(0)});
      const std::optional<std::uint64_t> id = window_case.open(w, host);
      ASSERT_TRUE(id) << server_.log();
      auto* explorer = dynamic_cast<ExplorerTab*>(w->explorers().panel(*id));
      ASSERT_NE(explorer, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return explorer->connection_state() == ExplorerConnection::Connected; }, 30000))
          << server_.log();
      auto& remote = explorer->view().remote_pane();
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return !remote.path().empty() && !explorer::qt::testing::loading(remote); }, 30000))
          << server_.log();
      const auto in_window = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint()), widget->size());
      };
      // The notices on show stand at the window's right and leave the controls to the pointer:
      // the rows of each pane on show and, in the tool sidebar, the title with the tool's own
      // buttons.
      const auto look = [&] {
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        std::vector<std::pair<std::string, const QWidget*>> controls;
        for (explorer::qt::FilePane* pane : {&explorer->view().local_pane(), &remote}) {
          const std::string side = pane->remote() ? "remote " : "local ";
          for (const char* row_id : {"pane-toolbar", "pane-actions", pane->remote() ? "remote-path" : "local-path"})
            controls.emplace_back(side + row_id, ui::find_element<QWidget>(pane, row_id));
          controls.emplace_back(side + "column titles", pane->table()->horizontalHeader());
        }
        controls.emplace_back("tool sidebar title", testing::title(*w->chrome().tool_sidebar()));
        int rows = 0;
        for (const auto& [name, control] : controls) {
          ASSERT_NE(control, nullptr) << name;
          if (control->isVisibleTo(&window)) ++rows;
        }
        EXPECT_GE(rows, 4);
        int notices = 0;
        for (const shared::Toast* notice : shared::testing::toasts(shared::notification_area(&window))) {
          if (!notice->isVisible() || notice->window() != &window) continue;
          ++notices;
          const QRect drawn = in_window(notice);
          EXPECT_GE(drawn.right(), window.width() / 2) << "at the window's right";
          for (const auto& [name, control] : controls)
            EXPECT_FALSE(control->isVisibleTo(&window) && drawn.intersects(in_window(control)))
                << notice->notification().message.toStdString() << " over the " << name << " at "
                << in_window(control).y() << "+" << in_window(control).height() << ", the notice at " << drawn.y();
        }
        EXPECT_GE(notices, 1);
      };
      look();
      for (const float font : {14.0f, 18.0f}) {
        settings::update_settings(*built->settings(), [&](settings::AppSettings& s) { s.interface.font_size = font; });
        for (const char* locale : {"en", "ja"}) {
          SCOPED_TRACE(std::string(locale) + ", font " + std::to_string(static_cast<int>(font)));
          i18n::set_locale(locale);
          shared::testing::dismiss_all_notifications(&window);
          paste_text_to_remote(w, *id);
          shared::Toast* notice = nullptr;
          ASSERT_TRUE(QTest::qWaitFor(
              [&] {
                const auto shown = shared::testing::toasts(shared::notification_area(&window));
                notice = shown.empty() ? nullptr : shown.back();
                return notice && notice->isVisible() && notice->window() == &window;
              },
              5000));
          look();
        }
      }
      shared::testing::dismiss_all_notifications(&window);
      settings::update_settings(*built->settings(), [](settings::AppSettings& s) { s.interface.font_size = 14.0f; });
      i18n::set_locale("en");
    }
  }
}

// The Files tool's header offers a full SFTP tab and a reconnect; the reconnect is
// offered only while one may start: not while connecting, nor while a batch is stopped.
TEST_F(FilesTool, HeaderButtonsReconnectWhenTheyMayAndOpenAnSftpTab) {
  std::ofstream(home_.path() / "notes.txt") << "local";
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto* terminal = w->terminal_panel(1);
  ASSERT_NE(terminal, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return terminal->view().engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
      << server_.log();
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Files})));
  const auto id = w->explorers().of_terminal({app::TabKind::RemoteTerminal, 1});
  ASSERT_TRUE(id);
  auto* files = dynamic_cast<ExplorerTab*>(w->explorers().panel(*id));
  ASSERT_NE(files, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000))
      << server_.log();
  // The pane's controls take the focus once its first listing is in.
  auto& remote = files->view().remote_pane();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remote.path().empty() && !explorer::qt::testing::loading(remote); }, 30000))
      << server_.log();
  QWidget* header = testing::title(*w->chrome().tool_sidebar());
  const auto reconnect = [&] { return ui::find_element<QAbstractButton>(header, "reconnect-sftp"); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return reconnect() && reconnect()->isVisible(); }, 5000));
  EXPECT_TRUE(reconnect()->isEnabled());
  EXPECT_TRUE(reconnect()->isVisible());
  // Tab goes from the buttons on into the explorer they act on, once its controls are
  // enabled after the listing (a busy machine may take a moment more); so it does when the
  // buttons are made again after the explorer's own controls (a change of its state).
  const auto after_reconnect = [&] {
    QWidget* next = reconnect()->nextInFocusChain();
    while (next && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
      next = next->nextInFocusChain();
    return next;
  };
  QWidget* next = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] { return files->isAncestorOf(next = after_reconnect()); }, 5000))
      << (next ? next->objectName().toStdString() : "none");
  // As each latency reading the explorer reports does.
  ASSERT_TRUE(files->on_tab_changed);
  files->on_tab_changed();
  next = after_reconnect();
  EXPECT_TRUE(files->isAncestorOf(next)) << (next ? next->objectName().toStdString() : "none");

  // Clicked, it connects again; while that runs it is off.
  const auto first = files->connection_number();
  reconnect()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_number() > first; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000));
  EXPECT_TRUE(reconnect()->isEnabled());
  app::ExplorerCommand again;
  again.kind = app::ExplorerCommandKind::Reconnect;
  w->explorers().handle({*id, again, std::nullopt});
  ASSERT_EQ(files->connection_state(), ExplorerConnection::Connecting);
  EXPECT_FALSE(reconnect()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000));
  EXPECT_TRUE(reconnect()->isEnabled());

  // A download stopped at its conflict question waits for its Resume, which reconnects.
  // The shell's folder-follow offer would hold the question back.
  if (auto* offer = shown_dialog("follow-setup-dialog", 3000)) offer->reject();
  app::ExplorerCommand start;
  start.kind = app::ExplorerCommandKind::StartBatch;
  start.direction = app::TransferDirection::Download;
  start.paths = {fs::canonical(server_.dir() / "shared" / "notes.txt").string()};
  start.target = home_.path().string();
  w->explorers().handle({*id, start, std::nullopt});
  ASSERT_NE(shown_dialog("transfer-question"), nullptr) << server_.log();
  EXPECT_FALSE(reconnect()->isEnabled()) << "a batch is with the worker";
  app::ExplorerCommand stop;
  stop.kind = app::ExplorerCommandKind::Stop;
  w->explorers().handle({*id, stop, std::nullopt});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !files->view().transfers()->batch_in_flight(); }, 15000));
  ASSERT_TRUE(files->view().transfers()->queue().current_stopped());
  EXPECT_FALSE(reconnect()->isEnabled()) << "the stopped batch reconnects through its Resume";

  // "SFTP" opens a full SFTP tab of the terminal's host.
  auto* open = ui::find_element<QAbstractButton>(header, "open-sftp");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text().trimmed(), "SFTP");
  EXPECT_EQ(open->toolTip(), "Browse files over SFTP");
  open->click();
  ExplorerTab* opened = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& [key, panel] : w->explorers().panels())
          if (!panel->files_tool()) opened = dynamic_cast<ExplorerTab*>(panel);
        return opened != nullptr;
      },
      5000));
  EXPECT_EQ(opened->host_id(), host_);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened->connection_state() == ExplorerConnection::Connected; }, 30000))
      << server_.log();
  // Its own header offers the reconnect, not another SFTP tab (its menu does that).
  auto* title =
      ui::find_element<shared::ClosableTabTitle>(w, "explorer-tab-" + std::to_string(opened->view().explorer_id()));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(ui::find_element<QAbstractButton>(title, "open-sftp"), nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* now = ui::find_element<shared::ClosableTabTitle>(
            w, "explorer-tab-" + std::to_string(opened->view().explorer_id()));
        auto* button = now ? ui::find_element<QAbstractButton>(now, "reconnect-sftp") : nullptr;
        return button && button->isEnabled();
      },
      5000));

  // A local terminal's Files tool has no connection: no buttons.
  w->open_local_terminal_tab(w->start_local_shell());
  if (!w->chrome().tool_sidebar()->shown())
    ui::dispatch_action(
        w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Files})));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return w->explorers().of_terminal({app::TabKind::LocalTerminal, 1}).has_value();
      },
      5000));
  EXPECT_EQ(ui::find_element<QAbstractButton>(header, "reconnect-sftp"), nullptr);
  EXPECT_EQ(ui::find_element<QAbstractButton>(header, "open-sftp"), nullptr);
}

// The Files tool of a bash terminal follows the folder its shell reports: the probe finds
// no reporting in ~/.bashrc and the set-up is offered; once set up, the running shell and
// the next ones report their folders and the tool goes where they go; its Follow switch stops that and is kept as the host's.
class FollowingFilesTool : public FilesTool {
 protected:
  static testsupport::SshdOptions bash_and_sftp() {
    testsupport::SshdOptions options;
    options.extra_config = {
        R"(ForceCommand if [ "$SSH_ORIGINAL_COMMAND" = "internal-sftp" ] || [ "$SSH_ORIGINAL_COMMAND" = "sftp" ]; )"
        R"(then exec /usr/lib/openssh/sftp-server; elif [ -n "$SSH_ORIGINAL_COMMAND" ]; then )"
        R"(exec /bin/sh -c "$SSH_ORIGINAL_COMMAND"; else exec /bin/bash -i; fi)",
        "SetEnv SHELL=/bin/bash"};
    return options;
  }
  void SetUp() override {
    FilesTool::SetUp();
    bash_.emplace(bash_and_sftp());
    fs::copy_file(bash_->client_key(), home_.path() / ".ssh" / "id_ed25519", fs::copy_options::overwrite_existing);
    // The home of the sessions is the fixture's folder; its login file reads .bashrc.
    std::ofstream(bash_->dir() / ".bash_profile") << "[ -f ~/.bashrc ] && . ~/.bashrc\n";
    fs::create_directories(bash_->dir() / "work" / "deeper");
    auto data = hosts::start_host_data(data_.path());
    ASSERT_FALSE(data.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", bash_->port(), bash_->user(), true, std::nullopt);
    draft.name = "bash-host";
    auto added = hosts::add_host(data.data, std::move(draft));
    ASSERT_TRUE(added);
    bash_host_ = *added;
    std::ofstream(data_.path() / "known_hosts", std::ios::app)
        << "\n[127.0.0.1]:" << bash_->port() << " " << bash_->host_public_key();
  }
  std::optional<testsupport::SshdServer> bash_;
  hosts::Id bash_host_ = 0;
};

TEST_F(FollowingFilesTool, FollowsTheShellOnceSetUpAndStopsWhenSwitchedOff) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1400, 800});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, bash_host_);
  auto* terminal = w->terminal_panel(1);
  ASSERT_NE(terminal, nullptr);
  auto& engine = terminal->view().engine();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lifecycle().state == terminal::LifecycleState::Running; }, 30000))
      << bash_->log() << terminal::lifecycle_label(engine.lifecycle()) << " " << engine.lifecycle().reason;
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::ToggleTool, app::ToolChoice{settings::SidebarTool::Files})));
  const auto attached = w->explorers().of_terminal({app::TabKind::RemoteTerminal, 1});
  ASSERT_TRUE(attached);
  auto* files = dynamic_cast<ExplorerTab*>(w->explorers().panel(*attached));
  ASSERT_NE(files, nullptr);
  auto* toggle = ui::find_element<shared::Checkbox>(&files->view().remote_pane(), "follow-terminal");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_TRUE(files->view().following()) << "the detect setting stands for a host without a switch";

  shared::Dialog* ask = shown_dialog("follow-setup-dialog");
  ASSERT_NE(ask, nullptr) << bash_->log();
  bool names_file = false;
  for (auto* label : ask->findChildren<QLabel*>()) names_file |= label->text().contains("~/.bashrc");
  EXPECT_TRUE(names_file);
  ask->confirm();
  const fs::path bashrc = bash_->dir() / ".bashrc";
  std::string written;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::ifstream in(bashrc);
        written = base::read_rest(in);
        return written.find("Korvane directory follow <<<") != std::string::npos;
      },
      20000));
  auto* area = shared::notification_area(w);
  const QString done = i18n::localize("tools.follow.done", {{"file", "~/.bashrc"}});
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* toast : shared::testing::toasts(area))
          if (toast->notification().message == done) return true;
        return false;
      },
      5000));

  // The running shell sourced the file: it reports its folders without a reconnect.
  auto& remote = files->view().remote_pane();
  const std::string work = fs::canonical(bash_->dir() / "work").string();
  const std::string deeper = fs::canonical(bash_->dir() / "work" / "deeper").string();
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000));
  ASSERT_TRUE(engine.send_command_text("cd '" + work + "'", true, true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return remote.path() == work && !explorer::qt::testing::loading(remote); }, 20000))
      << remote.path();

  // The hook stays for the next shell too; the tool then goes where it goes.
  dispatch(w, app::ActionId::ReconnectTerminal, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.lifecycle().state == terminal::LifecycleState::Running; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return files->connection_state() == ExplorerConnection::Connected; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.shell_location().has_value(); }, 20000));
  ASSERT_TRUE(engine.send_command_text("cd '" + deeper + "'", true, true));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return remote.path() == deeper && !explorer::qt::testing::loading(remote); }, 20000))
      << remote.path();
  EXPECT_EQ(shown_dialog("follow-setup-dialog", 300), nullptr) << "set up: not offered again";

  toggle->click();
  EXPECT_FALSE(files->view().following());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(w->hosts()->find_host(bash_host_)->directory_follow, std::optional<bool>(false));
  ASSERT_TRUE(engine.send_command_text("cd ..", true, true));
  QTest::qWait(500);  // a while in which the pane, were it following, would move
  EXPECT_EQ(remote.path(), deeper) << "no longer following";
  toggle->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return remote.path() == fs::path(deeper).parent_path().string(); }, 20000))
      << "switched on, it goes to the shell's folder at once";
}

// SFTP tabs beside the host's terminals in a split dock.
class SftpBesideTerminals : public FilesTool {
 protected:
  // The remote terminal the host's ConnectHost opened, once its shell runs; none when it
  // does not.
  terminal::TerminalPanel* connect_terminal(Workspace* w, std::uint64_t key) {
    dispatch(w, app::ActionId::ConnectHost, host_);
    auto* terminal = w->terminal_panel(key);
    if (!terminal ||
        !QTest::qWaitFor(
            [&] { return terminal->view().engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
      return nullptr;
    return terminal;
  }
};

// The SFTP button on the tab of a terminal in a group at the back opens the SFTP tab in
// that terminal's group, in front there; the keyboard's command for the front terminal
// opens it in the front terminal's group.
TEST_F(SftpBesideTerminals, ATerminalsSftpButtonOpensTheTabInTheTerminalsGroup) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1280, 720});
  built->window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&built->window));
  Workspace* w = built->workspace;
  auto* front = connect_terminal(w, 1);
  auto* back = connect_terminal(w, 2);
  ASSERT_NE(front, nullptr) << server_.log();
  ASSERT_NE(back, nullptr) << server_.log();
  w->dock()->move_panel(back, w->dock()->group_of(front), DropZone::Right);
  w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
  QApplication::processEvents();
  TabGroup* const front_group = w->dock()->group_of(front);
  TabGroup* const back_group = w->dock()->group_of(back);
  ASSERT_NE(front_group, back_group);
  ASSERT_TRUE(w->active_tab() == app::TabRef({app::TabKind::RemoteTerminal, 1}));
  const auto opened_tab = [&](std::size_t count) -> QWidget* {
    if (!QTest::qWaitFor([&] { return w->explorers().panels().size() == count; }, 5000)) return nullptr;
    return w->explorers().panels().rbegin()->second;
  };

  auto* button = ui::find_element<QAbstractButton>(back_group, "sftp-2");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  QWidget* beside_back = opened_tab(1);
  ASSERT_NE(beside_back, nullptr);
  EXPECT_EQ(w->dock()->group_of(beside_back), back_group) << "beside the terminal whose button was clicked";
  EXPECT_EQ(back_group->currentWidget(), beside_back);
  EXPECT_EQ(front_group->currentWidget(), front) << "the other group keeps its tab in front";

  w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::OpenFrontTerminalSftp)));
  QWidget* beside_front = opened_tab(2);
  ASSERT_NE(beside_front, nullptr);
  EXPECT_EQ(w->dock()->group_of(beside_front), front_group) << "the front terminal's command";
}

// An SFTP tab in a narrow group of a split, its queue holding finished downloads, draws
// each column title of its queue whole wherever the titles fit the queue's width together,
// at either interface font; and the remote list's "Permissions" is readable at 14 px once
// the list is scrolled to it.
TEST_F(SftpBesideTerminals, ANarrowTabsColumnTitlesAreDrawnWhole) {
  const shared::testing::ThemeForATest theme;
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1600, 900}, true);
  built->window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&built->window));
  Workspace* w = built->workspace;
  auto* terminal = connect_terminal(w, 1);
  ASSERT_NE(terminal, nullptr) << server_.log();
  dispatch(w, app::ActionId::OpenExplorer, host_);
  ASSERT_EQ(w->explorers().panels().size(), 1u);
  const std::uint64_t id = w->explorers().panels().begin()->first;
  auto* tab = dynamic_cast<ExplorerTab*>(w->explorers().panel(id));
  ASSERT_NE(tab, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tab->connection_state() == ExplorerConnection::Connected; }, 30000))
      << server_.log();
  auto& remote = tab->view().remote_pane();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !remote.path().empty() && !explorer::qt::testing::loading(remote); }, 30000))
      << server_.log();
  const std::vector<std::string> names = {"alpha.txt", "beta.log", "gamma.csv"};
  for (const std::string& name : names) {
    std::ofstream(server_.dir() / "shared" / name) << std::string(4096, 'x');
    app::ExplorerCommand start;
    start.kind = app::ExplorerCommandKind::StartBatch;
    start.direction = app::TransferDirection::Download;
    start.paths = {fs::canonical(server_.dir() / "shared" / name).string()};
    start.target = home_.path().string();
    w->explorers().handle({id, start, std::nullopt});
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const std::string& name : names)
          if (!fs::exists(home_.path() / name)) return false;
        return !tab->has_unfinished_transfers();
      },
      30000));
  w->dock()->move_panel(tab, w->dock()->group_of(terminal), DropZone::Right);
  TabGroup* const group = w->dock()->group_of(tab);
  ASSERT_NE(group, w->dock()->group_of(terminal));
  auto* split = qobject_cast<QSplitter*>(group->parentWidget());
  ASSERT_NE(split, nullptr);
  auto* queue = dynamic_cast<explorer::qt::TransferQueueView*>(
      ui::find_element<QWidget>(tab, "transfer-queue-" + std::to_string(id)));
  ASSERT_NE(queue, nullptr);
  auto* header = queue->table()->horizontalHeader();
  ASSERT_GE(explorer::qt::testing::model(*queue)->rowCount(), int(names.size()));
  const auto settle = [] {
    for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  };
  for (const float font : {14.0f, 18.0f}) {
    settings::update_settings(*built->settings(), [&](settings::AppSettings& s) { s.interface.font_size = font; });
    int fitting = 0;
    for (const int width : {460, 545, 560, 680, 800}) {
      const int total = split->sizes().at(0) + split->sizes().at(1);
      split->setSizes(split->indexOf(group) == 1 ? QList<int>{total - width, width} : QList<int>{width, total - width});
      settle();
      SCOPED_TRACE("font " + std::to_string(int(font)) + ", the group " + std::to_string(group->width()) + " px wide");
      const int room = header->viewport()->width();
      int titles = 0;
      for (int c = 0; c < header->count(); ++c) titles += header->sectionSizeHint(c);
      SCOPED_TRACE("the titles need " + std::to_string(titles) + " px of " + std::to_string(room));
      if (titles > room) {
        // Too narrow for every title: none is cut while another column keeps room to spare.
        for (int c = 0; c < header->count(); ++c)
          EXPECT_LE(header->sectionSize(c), header->sectionSizeHint(c)) << "column " << c << " keeps room";
        continue;
      }
      ++fitting;
      EXPECT_LE(header->length(), room) << "the columns fit the queue";
      for (int c = 0; c < header->count(); ++c)
        EXPECT_EQ(testsupport::drawn_in_section(*header, c), header->model()->headerData(c, Qt::Horizontal).toString())
            << "column " << c << ", " << header->sectionSize(c) << " px";
    }
    EXPECT_GE(fitting, 1) << "no width where the titles fit together, font " << font;
  }
  settings::update_settings(*built->settings(), [](settings::AppSettings& s) { s.interface.font_size = 14.0f; });
  settle();

  // The remote list scrolled to its "Permissions" column, in the narrow group.
  const int total = split->sizes().at(0) + split->sizes().at(1);
  split->setSizes(split->indexOf(group) == 1 ? QList<int>{total - 460, 460} : QList<int>{460, total - 460});
  settle();
  auto* list = remote.table();
  int rights = -1;
  for (int c = 0; c < remote.listing()->columnCount(); ++c)
    if (remote.listing()->columns()[std::size_t(c)].key == "rights") rights = c;
  ASSERT_GE(rights, 0);
  list->scrollTo(remote.listing()->index(0, rights));
  settle();
  auto* titles = list->horizontalHeader();
  const int left = titles->sectionViewportPosition(rights);
  const int right = left + titles->sectionSize(rights);
  ASSERT_LE(right, titles->viewport()->width()) << "the column shows whole";
  QString drawn;
  for (const auto& t : testsupport::drawn_texts(*titles))
    if (t.box.center().x() >= left && t.box.center().x() < right) drawn += t.text;
  EXPECT_EQ(drawn, QStringLiteral("Permissions")) << titles->sectionSize(rights) << " px";
}

}  // namespace
}  // namespace korvane::workspace
