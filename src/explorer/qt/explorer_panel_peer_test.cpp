// The explorer on its own: a local tool following its shell's folder, a tool that
// reconnects once its own connection goes, the commands that need the host while it is
// not connected, and the sides following the setting. What its dialogs answer goes
// through the window's route and is tested with the workspace
// (workspace/shell/workspace_explorer_test.cpp).

#include "explorer/qt/explorer_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "explorer/qt/file_pane.h"
#include "explorer/qt/transfer_queue.h"
#include "explorer/qt/transfers.h"
#include "explorer/transfer_queue.h"
#include "i18n/i18n.h"
#include "settings/app_values.h"
#include "shared/dialog.h"
#include "shared/item_views.h"
#include "shared/testing/drawn_text.h"
#include "shared/testing/widget_testing.h"
#include "ssh/testing/peer_fixture.h"
#include "testsupport/pausable_relay.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "ui/element_id.h"
#include "explorer/qt/testing/explorer_panel_watch.h"
#include "explorer/qt/testing/file_pane_watch.h"

namespace korvane::explorer::qt {
namespace {
using shared::testing::shown_dialog;

namespace fs = std::filesystem;
using K = app::ExplorerCommandKind;

app::ExplorerCommand command(K kind, app::PaneSide side) {
  app::ExplorerCommand c;
  c.kind = kind;
  c.side = side;
  return c;
}

// A window of the explorer's own; nothing here carries its actions back to it.
class Host : public QWidget {
 public:
  explicit Host(ExplorerSetup setup) {
    resize(1200, 700);
    panel = new ExplorerPanel(std::move(setup), this);
    panel->resize(size());
    show();
  }
  ExplorerPanel* panel;
};

class ExplorerPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    fs::create_directories(local_ / "folder");
    std::ofstream(local_ / "old.txt") << "o";
    std::ofstream(local_ / "keep.txt") << "k";
  }
  ExplorerSetup local_tool() {
    ExplorerSetup s;
    s.kind = ExplorerKind::LocalFilesTool;
    s.explorer_id = 5;
    s.host.name = "localhost";
    s.local_folder = local_.string();
    s.local_files = files_;
    return s;
  }
  // An SFTP tab over the loopback sshd, logged in by key.
  ExplorerSetup sftp_tab(const testsupport::SshdServer& server, ssh::testing::PeerWorld& world,
                         std::uint16_t port = 0) {
    auto factory = std::make_shared<sftp::SftpTransportFactory>(
        sftp::SftpTransportFactory{world.context, world.data.path() / "up", world.data.path() / "down"});
    ExplorerSetup s = local_tool();
    s.kind = ExplorerKind::SftpTab;
    s.connect = [factory, server = &server, typed = world.typed, port] {
      ssh::ConnectPlan plan = ssh::testing::plan_for(*server, ssh::AuthKind::Key);
      if (port != 0) plan.port = port;
      return sftp::make_sftp_transport(*factory, std::move(plan), sftp::OwnConnection{typed});
    };
    return s;
  }
  bool listed(const FilePane& pane, const std::string& path) {
    return QTest::qWaitFor([&] { return pane.path() == path && !testing::loading(pane); }, 15000);
  }

  testsupport::TempDir dir_{"korvane-explorer-panel"};
  fs::path local_ = fs::canonical(dir_.path()) / "local";
  std::shared_ptr<const sftp::LocalFileSystem> files_ = std::make_shared<const sftp::LinuxFileSystem>();
};

// A local terminal's Files tool follows the folders its shell reports while its Follow is
// on, and only then.
TEST_F(ExplorerPanelTest, LocalToolFollowsItsShellsFolder) {
  Host host(local_tool());
  ExplorerPanel& panel = *host.panel;
  FilePane& local = panel.local_pane();
  ASSERT_TRUE(listed(local, local_.string()));
  EXPECT_FALSE(ui::find_element<QWidget>(&local, "follow-terminal")->isVisibleTo(&host));
  panel.set_following(true);
  EXPECT_TRUE(ui::find_element<QWidget>(&local, "follow-terminal")->isVisibleTo(&host));
  panel.follow_directory((local_ / "folder").string());
  ASSERT_TRUE(listed(local, (local_ / "folder").string()));
  panel.set_following(false);
  panel.follow_directory(local_.string());
  // A while in which a follow, had it been made, would list the folder: nothing must come.
  QTest::qWait(200);
  EXPECT_EQ(local.path(), (local_ / "folder").string()) << "not followed while off";
}

// A Files tool can hear that its terminal connected again before it hears its own
// connection go: the loss, when it comes, reconnects it, once.
TEST_F(ExplorerPanelTest, AToolToldOfItsTerminalsNewConnectionReconnectsWhenItsOwnGoes) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  Host host(sftp_tab(server, world));
  ExplorerPanel& panel = *host.panel;
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
      << server.log();
  const std::uint64_t first = panel.connection_number();
  const auto drop = [&] {
    for (pid_t child : ssh::testing::children_of(server.pid())) ::kill(child, SIGKILL);
  };
  panel.reconnect_once_lost();
  drop();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return panel.connection_number() > first && panel.connection_state() == ConnectionState::Connected; },
      20000))
      << server.log();
  // A later loss is the user's to answer.
  const std::uint64_t second = panel.connection_number();
  drop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::NotConnected; }, 20000));
  // A while in which a reconnection of its own would show: none may start.
  QTest::qWait(300);
  EXPECT_EQ(panel.connection_state(), ConnectionState::NotConnected);
  EXPECT_EQ(panel.connection_number(), second);
}

// The remote list scrolled sideways shows a folder it opens from its left edge; read again,
// the same folder keeps its place.
TEST_F(ExplorerPanelTest, TheRemoteListShowsANewFolderFromItsLeftEdge) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  Host host(sftp_tab(server, world));
  ExplorerPanel& panel = *host.panel;
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
      << server.log();
  FilePane& remote = panel.remote_pane();
  const auto go_to = [&](const fs::path& folder) {
    auto c = command(K::GoTo, app::PaneSide::Remote);
    c.path = folder.string();
    panel.run_command(c);
    return listed(remote, folder.string());
  };
  ASSERT_TRUE(go_to(local_));
  auto* table = remote.table();
  // Narrower than its columns, so that it scrolls sideways.
  host.resize(700, 700);
  panel.resize(host.size());
  auto* sideways = table->horizontalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sideways->maximum() > 0; }, 20000)) << "the list scrolls sideways";
  sideways->setValue(sideways->maximum());
  const int scrolled = sideways->value();
  ASSERT_GT(scrolled, sideways->minimum());
  panel.run_command(command(K::Refresh, app::PaneSide::Remote));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !testing::loading(remote); }, 15000));
  EXPECT_EQ(sideways->value(), scrolled) << "the same folder read again keeps its place";
  ASSERT_TRUE(go_to(local_ / "folder"));
  EXPECT_EQ(sideways->value(), sideways->minimum()) << "a new folder starts at the left edge";
  // The first column's title is drawn from the list's left edge.
  EXPECT_EQ(table->horizontalHeader()->sectionViewportPosition(0), 0);
}

// A connection that could not be made: the remote pane says why, and a command that needs
// the host says the connection is lost instead of doing nothing.
TEST_F(ExplorerPanelTest, HostCommandsWhileDisconnectedSaySo) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  ExplorerSetup setup = sftp_tab(server, world);
  setup.kind = ExplorerKind::RemoteFilesTool;
  server.stop();
  Host host(std::move(setup));
  ExplorerPanel& panel = *host.panel;
  FilePane& remote = panel.remote_pane();
  ASSERT_TRUE(QTest::qWaitFor([&] { return remote.error().has_value(); }, 15000));
  EXPECT_EQ(panel.connection_state(), ConnectionState::NotConnected);
  const std::string reason = *remote.error();
  EXPECT_EQ(ui::find_element<QLabel>(&remote, "pane-status")->text().toStdString(), reason);
  const auto open_lost = [] {
    std::vector<shared::Dialog*> out;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<shared::Dialog*>(top);
          d && d->isVisible() && d->objectName() == "connection-lost-dialog")
        out.push_back(d);
    return out;
  };
  QApplication::processEvents();
  EXPECT_TRUE(open_lost().empty()) << "the loss alone asks nothing";
  panel.run_command(command(K::Refresh, app::PaneSide::Remote));
  QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog");
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->windowTitle().contains("localhost")) << lost->windowTitle().toStdString();
  auto* says = ui::find_element<QLabel>(lost, "dialog-description");
  ASSERT_NE(says, nullptr);
  EXPECT_TRUE(says->text().startsWith(QString::fromStdString(reason))) << says->text().toStdString();
  panel.run_command(command(K::Refresh, app::PaneSide::Remote));
  EXPECT_EQ(open_lost().size(), 1u) << "one question at a time";
  ASSERT_NE(ui::find_element<QWidget>(lost, "connection-lost-reconnect"), nullptr);
  const auto before = panel.connection_number();
  lost->confirm();
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel.connection_number() != before; }, 5000)) << "Reconnect starts anew";
}

// A connection that dropped: the remote pane says so and asks to reconnect; the question a
// host command then raises names the loss in the pane's words and asks to reconnect once,
// not twice.
TEST_F(ExplorerPanelTest, ADroppedConnectionsQuestionAsksToReconnectOnce) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  Host host(sftp_tab(server, world));
  ExplorerPanel& panel = *host.panel;
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
      << server.log();
  for (pid_t child : ssh::testing::children_of(server.pid())) ::kill(child, SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::NotConnected; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.remote_pane().error().has_value(); }, 5000));
  EXPECT_EQ(*panel.remote_pane().error(), i18n::localize("sftp.worker.dropped").toStdString());
  panel.run_command(command(K::Refresh, app::PaneSide::Remote));
  QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog");
  ASSERT_NE(lost, nullptr);
  auto* says = ui::find_element<QLabel>(lost, "dialog-description");
  ASSERT_NE(says, nullptr);
  EXPECT_EQ(says->text().toStdString(),
            i18n::localize("explorer.connection.lost_reconnect",
                           {{"reason", i18n::localize("sftp.worker.dropped_short").toStdString()}})
                .toStdString());
  lost->cancel();
}

// What the widget draws, its texts run together without their blanks (a wrapped line is
// drawn in pieces).
QString drawn_without_blanks(QWidget& widget) {
  QString out;
  for (const auto& t : testsupport::drawn_texts(widget)) out += t.text;
  return out.remove(QRegularExpression(QStringLiteral("\\s")));
}

QString without_blanks(QString text) {
  return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// A reconnect asked for from the question a host command raised, in Japanese: the keys stay
// with the control that had them while the host connects (Refresh is disabled meanwhile, and
// the toolkit would hand its focus to the sync browsing toggle), whether or not the
// connection comes back; and a reconnect that could not connect says so, and why, in the
// user's language, in the question (at once, and again at the next host command) and in the
// Files tool's status line.
TEST_F(ExplorerPanelTest, AReconnectKeepsTheFocusAndAFailedOneSaysWhyInTheUsersLanguage) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  struct Case {
    ExplorerKind kind;
    bool fails;  // the server answers no more: the new connection's handshake times out
  };
  const Case cases[] = {
      {ExplorerKind::SftpTab, false}, {ExplorerKind::SftpTab, true}, {ExplorerKind::RemoteFilesTool, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("explorer kind " + std::to_string(int(c.kind)) + (c.fails ? ", failing" : ""));
    i18n::set_locale("ja");
    testsupport::PausableRelay relay(server.port());
    // The server's key is known at the relay's address too.
    std::ofstream(world.known_hosts(), std::ios::app)
        << "[127.0.0.1]:" << relay.port() << " " << server.host_public_key();
    ExplorerSetup setup = sftp_tab(server, world, relay.port());
    setup.kind = c.kind;
    setup.options.limits.timings.handshake = std::chrono::seconds(1);
    Host host(std::move(setup));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ExplorerPanel& panel = *host.panel;
    FilePane& remote = panel.remote_pane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
        << server.log();
    for (pid_t child : ssh::testing::children_of(server.pid())) ::kill(child, SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel.connection_state() == ConnectionState::NotConnected && remote.error().has_value(); },
        20000));
    if (c.fails) relay.pause();
    QWidget* had = c.kind == ExplorerKind::SftpTab ? ui::find_element<QWidget>(&remote, "refresh") : remote.table();
    ASSERT_NE(had, nullptr);
    ASSERT_TRUE(had->isEnabled());
    had->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), had);
    panel.run_command(command(K::Refresh, app::PaneSide::Remote));
    QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog");
    ASSERT_NE(lost, nullptr);
    const std::uint64_t before = panel.connection_number();
    lost->confirm();
    // The window is active again once the question has gone, as the desktop makes it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(lost); }, 5000));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const ConnectionState outcome = c.fails ? ConnectionState::NotConnected : ConnectionState::Connected;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel.connection_number() != before && panel.connection_state() == outcome; }, 30000))
        << server.log();
    const QString why = i18n::localize("ssh.error.timeout");
    if (c.fails) {
      // Said as it fails, not only at the next command that needs the host.
      QPointer<shared::Dialog> told = shown_dialog("connection-lost-dialog");
      ASSERT_NE(told, nullptr) << "a failed reconnect says so at once";
      const QString drawn = drawn_without_blanks(*told);
      EXPECT_TRUE(drawn.contains(without_blanks(i18n::localize("host.test.failed")))) << drawn.toStdString();
      EXPECT_TRUE(drawn.contains(
          without_blanks(i18n::localize("explorer.connection.lost_reconnect", {{"reason", why.toStdString()}}))))
          << drawn.toStdString();
      told->cancel();
      ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(told); }, 5000));
      host.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    QApplication::processEvents();
    const QWidget* now = QApplication::focusWidget();
    EXPECT_EQ(now, had) << "the keys went to " << (now ? now->objectName().toStdString() : "nothing");
    if (!c.fails) continue;

    EXPECT_EQ(remote.error(), why.toStdString());
    if (c.kind == ExplorerKind::RemoteFilesTool) {
      auto* status = ui::find_element<QLabel>(&remote, "pane-status");
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(drawn_without_blanks(*status).toStdString(), without_blanks(why).toStdString());
    }
    panel.run_command(command(K::Refresh, app::PaneSide::Remote));
    QPointer<shared::Dialog> failed = shown_dialog("connection-lost-dialog");
    ASSERT_NE(failed, nullptr);
    const QString drawn = drawn_without_blanks(*failed);
    EXPECT_TRUE(drawn.contains(without_blanks(i18n::localize("host.test.failed")))) << drawn.toStdString();
    EXPECT_FALSE(
        drawn.contains(without_blanks(i18n::localize("explorer.connection.lost_title", {{"name", "localhost"}}))))
        << "a reconnect that failed is no lost connection: " << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(
        without_blanks(i18n::localize("explorer.connection.lost_reconnect", {{"reason", why.toStdString()}}))))
        << drawn.toStdString();
    failed->cancel();
  }
  i18n::set_locale("en");
}

// A problem a pane holds reads in the language the user has now, not in the one it had when
// the connection failed: in a Files tool's status line, and in the question a host command
// then raises in either kind of explorer.
TEST_F(ExplorerPanelTest, APanesProblemReadsInTheLanguageOfNow) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  server.stop();  // nothing listens on its port: the connection is refused
  for (const ExplorerKind kind : {ExplorerKind::SftpTab, ExplorerKind::RemoteFilesTool}) {
    SCOPED_TRACE("explorer kind " + std::to_string(int(kind)));
    i18n::set_locale("en");
    ExplorerSetup setup = sftp_tab(server, world);
    setup.kind = kind;
    Host host(std::move(setup));
    ExplorerPanel& panel = *host.panel;
    FilePane& remote = panel.remote_pane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return remote.error().has_value(); }, 15000));
    ASSERT_EQ(remote.error(), i18n::localize("ssh.error.refused").toStdString());
    i18n::set_locale("ja");
    const QString why = i18n::localize("ssh.error.refused");
    EXPECT_EQ(remote.error(), why.toStdString());
    if (kind == ExplorerKind::RemoteFilesTool) {
      auto* status = ui::find_element<QLabel>(&remote, "pane-status");
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(drawn_without_blanks(*status).toStdString(), without_blanks(why).toStdString());
    }
    panel.run_command(command(K::Refresh, app::PaneSide::Remote));
    QPointer<shared::Dialog> lost = shown_dialog("connection-lost-dialog");
    ASSERT_NE(lost, nullptr);
    const QString drawn = drawn_without_blanks(*lost);
    EXPECT_TRUE(drawn.contains(
        without_blanks(i18n::localize("explorer.connection.lost_reconnect", {{"reason", why.toStdString()}}))))
        << drawn.toStdString();
    lost->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(lost); }, 5000));
  }
  i18n::set_locale("en");
}

// Nothing can be sent while the remote side connects: the local side's Upload waits for
// it, a selection notwithstanding, and comes once it is connected.
TEST_F(ExplorerPanelTest, TransferControlsWaitForTheConnection) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  const auto transfer_enabled = [](FilePane& pane, const char* id) {
    pane.select_all();
    return ui::find_element<QWidget>(&pane, id)->isEnabled();
  };
  {
    testsupport::PausableRelay silent(server.port());
    silent.pause();
    Host host(sftp_tab(server, world, silent.port()));
    ExplorerPanel& panel = *host.panel;
    ASSERT_TRUE(listed(panel.local_pane(), local_.string()));
    ASSERT_EQ(panel.connection_state(), ConnectionState::Connecting);
    EXPECT_FALSE(transfer_enabled(panel.local_pane(), "upload")) << "no upload while connecting";
  }
  Host host(sftp_tab(server, world));
  ExplorerPanel& panel = *host.panel;
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
      << server.log();
  ASSERT_TRUE(listed(panel.local_pane(), local_.string()));
  EXPECT_TRUE(transfer_enabled(panel.local_pane(), "upload"));
}

// The settings' choice of sides applies to a tab already open, its panes' widths swapped
// with them.
TEST_F(ExplorerPanelTest, PaneOrderFollowsTheSetting) {
  settings::AppContext context;
  ExplorerSetup setup = local_tool();
  setup.kind = ExplorerKind::SftpTab;
  setup.context = &context;
  Host host(std::move(setup));
  auto* split = ui::find_element<QSplitter>(host.panel, "explorer-panes");
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->widget(0), &host.panel->local_pane());
  split->setSizes({700, 500});
  const QList<int> before = split->sizes();
  context.sftp_pane_layout.publish(settings::SftpPaneLayout::RemoteLeft);
  EXPECT_EQ(split->widget(0), &host.panel->remote_pane());
  EXPECT_EQ(split->sizes(), (QList<int>{before[1], before[0]}));
  context.sftp_pane_layout.publish(settings::SftpPaneLayout::LocalLeft);
  EXPECT_EQ(split->widget(0), &host.panel->local_pane());
}

// An SFTP tab and a remote Files tool (the explorers that transfer) show their Transfers
// section with an empty queue, under their lists: the title, the five buttons (disabled)
// and, with two panes, the column titles. (That it keeps its height as jobs come and go:
// workspace_transfers_test.cpp.)
TEST_F(ExplorerPanelTest, TheTransfersSectionStandsWithAnEmptyQueue) {
  testsupport::SshdServer server;
  ssh::testing::PeerWorld world;
  world.trust(server);
  const char* const buttons[] = {"resume-transfer", "cancel-transfer", "remove-transfer", "discard-transfer",
                                 "clear-finished-transfers"};
  for (const ExplorerKind kind : {ExplorerKind::SftpTab, ExplorerKind::RemoteFilesTool}) {
    SCOPED_TRACE("explorer kind " + std::to_string(int(kind)));
    ExplorerSetup setup = sftp_tab(server, world);
    setup.kind = kind;
    Host host(std::move(setup));
    ExplorerPanel& panel = *host.panel;
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.connection_state() == ConnectionState::Connected; }, 15000))
        << server.log();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.remote_pane().path().empty(); }, 15000));
    QApplication::processEvents();
    QWidget* queue = testing::queue_view(panel);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(queue->isVisibleTo(&host)) << "an empty queue keeps its section";
    const auto drawn = [&](const QString& text) {
      for (const auto& t : testsupport::drawn_texts(*queue))
        if (t.text == text) return true;
      return false;
    };
    EXPECT_TRUE(drawn("Transfers"));
    EXPECT_EQ(drawn("Direction"), kind == ExplorerKind::SftpTab) << "column titles with two panes only";
    for (const char* id : buttons) {
      auto* button = ui::find_element<QWidget>(queue, id);
      ASSERT_NE(button, nullptr) << id;
      EXPECT_TRUE(button->isVisibleTo(&host)) << id;
      EXPECT_FALSE(button->isEnabled()) << id;
    }
    QWidget* rows = panel.remote_pane().table()->viewport();
    const QRect list_place(rows->mapTo(&host, QPoint(0, 0)), rows->size());
    const QRect queue_place(queue->mapTo(&host, QPoint(0, 0)), queue->size());
    EXPECT_GT(list_place.height(), 0);
    EXPECT_LE(list_place.bottom(), queue_place.top()) << "the list stands above the queue";
  }
}

}  // namespace
}  // namespace korvane::explorer::qt
