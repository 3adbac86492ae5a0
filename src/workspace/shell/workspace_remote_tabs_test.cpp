// A remote tab's changed host key and files dropped on it, through the workspace, against a
// loopback sshd whose sessions run a plain shell with lrzsz's rz.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <cstdint>
#include <fstream>
#include <string>

#include "analytics/model.h"
#include "analytics/sender.h"
#include "analytics/testing/usage_client_override.h"
#include "analytics/usage.h"
#include "app/actions/action.h"
#include "app/shortcuts/install.h"
#include "base/read_rest.h"
#include "hosts/data/store_ops.h"
#include "hosts/model/host_drafts.h"
#include "hosts/model/records.h"
#include "i18n/i18n.h"
#include "shared/button.h"
#include "shared/dialog.h"
#include "shared/menu.h"
#include "shared/notifications.h"
#include "shared/tabs.h"
#include "shared/testing/widget_testing.h"
#include "ui/element_id.h"
#include "testsupport/proxy_servers.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/translate.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/services/usage_events.h"
#include "workspace/shell/usage_count.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "shared/testing/notices.h"
#include "terminal/qt/testing/terminal_view_watch.h"

namespace korvane::workspace {
namespace {
using shared::testing::shown_dialog;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return base::read_rest(in);
}

terminal::LifecycleState state(terminal::TerminalView& view) {
  return view.engine().lifecycle().state;
}

// The tab's title shown in its strip (a title made anew leaves the old one hidden until it goes).
shared::ClosableTabTitle* shown_title(QWidget* w, const QString& id) {
  for (auto* title : w->findChildren<shared::ClosableTabTitle*>(id))
    if (title->isVisible()) return title;
  return nullptr;
}

// The title's menu, opened as a right click on it opens it.
QPointer<shared::Menu> open_tab_menu(shared::ClosableTabTitle* title) {
  const QPoint at = title->rect().center();
  QContextMenuEvent ask(QContextMenuEvent::Mouse, at, title->mapToGlobal(at));
  QApplication::sendEvent(title, &ask);
  for (auto* menu : title->findChildren<shared::Menu*>(QStringLiteral("tab-menu")))
    if (menu->isVisible()) return menu;
  return nullptr;
}

void dispatch(Workspace* w, app::ActionId id, std::uint64_t record) {
  ui::dispatch_action(w, ui::ActionValue(app::make_action(id, app::RecordId{record})));
}

class RemoteTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_locale("en");
    trust_loopback_server(server_, home_.path(), data_.path());
    auto started = hosts::start_host_data(data_.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    ASSERT_TRUE(added);
    host_ = *added;
  }
  fs::path known_hosts() const { return data_.path() / "known_hosts"; }

  testsupport::SshdServer server_{quick_shell()};
  testsupport::TempDir data_{"korvane-remote-tabs"};
  testsupport::TempDir home_{"korvane-home"};
  testsupport::ScopedEnv no_agent_{"SSH_AUTH_SOCK", "/nonexistent/agent"};
  testsupport::ScopedEnv env_home_{"HOME", home_.path().string()};
  hosts::Id host_ = 0;
};

// The keys a user may press on the question by habit all decline: only the replacement's own
// button trusts the new key.
TEST_F(RemoteTabs, AChangedHostKeyIsReplacedOnlyByItsOwnButton) {
  server_.replace_host_key();
  const std::string saved = read_file(known_hosts());
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
    SCOPED_TRACE(::testing::Message() << "key " << std::hex << int(key));
    if (key != Qt::Key_Return) dispatch(w, app::ActionId::ReconnectTerminal, 1);
    QPointer<shared::Dialog> question = shown_dialog("host-key-changed-dialog");
    ASSERT_NE(question.data(), nullptr) << server_.log();
    auto* update = question->findChild<shared::Button*>("host-key-update");
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->isDefault());
    QWidget* focused = question->focusWidget() ? question->focusWidget() : question.data();
    QTest::keyClick(focused, key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shared::testing::closed(question); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) != terminal::LifecycleState::Starting; }, 30000));
    EXPECT_NE(state(view), terminal::LifecycleState::Running);
    EXPECT_EQ(read_file(known_hosts()), saved);
  }

  dispatch(w, app::ActionId::ReconnectTerminal, 1);
  shared::Dialog* question = shown_dialog("host-key-changed-dialog");
  ASSERT_NE(question, nullptr);
  question->findChild<shared::Button*>("host-key-update")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) == terminal::LifecycleState::Running; }, 30000))
      << server_.log();
  const std::string key_line = server_.host_public_key();
  const std::string new_key = key_line.substr(0, key_line.find(' ', key_line.find(' ') + 1));
  EXPECT_NE(read_file(known_hosts()).find(new_key), std::string::npos) << read_file(known_hosts());
}

// The host's proxy changed from HTTP to SOCKS5 while its tab was open: the tab's Reconnect
// goes the way the host is saved now. The HTTP proxy is gone by then, so the old way fails.
TEST_F(RemoteTabs, ReconnectTakesTheRouteTheHostHasNow) {
  auto http = std::make_unique<testsupport::HttpProxy>();
  testsupport::SocksProxy socks;
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  const auto save_route = [&](hosts::ProxyKind kind, std::uint16_t port) {
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    draft.route = hosts::RouteProxy{kind, "127.0.0.1", port, std::nullopt};
    ASSERT_TRUE(w->hosts()->update([&](hosts::HostData& d) { return hosts::save_host(d, host_, std::move(draft)); }));
  };
  save_route(hosts::ProxyKind::Http, http->port());
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) == terminal::LifecycleState::Running; }, 30000))
      << view.engine().lifecycle().reason << http->log();
  EXPECT_NE(http->log().find("CONNECT"), std::string::npos) << http->log();

  save_route(hosts::ProxyKind::Socks5, socks.port());
  http.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) != terminal::LifecycleState::Running; }, 30000));
  auto* reconnect = ui::find_element<QAbstractButton>(&built->window, "reconnect-1");
  ASSERT_NE(reconnect, nullptr);
  // The button comes with the ended session; it is clicked once the tab has laid it out, as a
  // user sees it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return reconnect->isVisible() && !reconnect->size().isEmpty(); }, 5000));
  QTest::mouseClick(reconnect, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) == terminal::LifecycleState::Running; }, 30000))
      << view.engine().lifecycle().reason << socks.log();
}

// The host's Backspace and delays changed while its tab was open: Ctrl+Shift+R starts the
// session again typing as the host is saved now, as a new tab would. The shell writes what
// comes in, raw, to a file.
TEST_F(RemoteTabs, ReconnectTypesAsTheHostIsSavedNow) {
  app::shortcuts::init_shortcuts();
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) == terminal::LifecycleState::Running; }, 30000))
      << view.engine().lifecycle().reason << server_.log();
  ASSERT_TRUE(w->hosts()->update([&](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", server_.port(), server_.user(), true, std::nullopt);
    draft.name = "loopback";
    draft.backspace = hosts::BackspaceMode::ControlH;
    draft.line_delay_ms = 600;
    draft.character_delay_ms = 100;
    return hosts::save_host(d, host_, std::move(draft));
  }));

  const std::uint64_t session = view.engine().generation();
  view.setFocus();
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : view.window()->focusWidget();
  ASSERT_EQ(focus, &view);
  QTest::keyClick(focus, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view.engine().generation() != session && state(view) == terminal::LifecycleState::Running; }, 30000))
      << view.engine().lifecycle().reason << server_.log();

  const fs::path file = data_.path() / "typed";
  const std::string want = std::string("\x08") + "ab\rcd\r";
  // The marker is printed in two parts, so that the echoed command line does not show it.
  QTest::keyClicks(&view, QString::fromStdString("stty raw -echo; printf '%s%s' READY NOW; head -c " +
                                                 std::to_string(want.size()) + " > " + file.string() + "; stty sane"));
  QTest::keyClick(&view, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_text(view).find("READYNOW") != std::string::npos; }, 20000))
      << screen_text(view);
  QTest::keyClick(&view, Qt::Key_Backspace);
  QElapsedTimer typing;
  typing.start();
  ASSERT_TRUE(view.send_text_to_terminal("ab\ncd", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(file).size() == want.size(); }, 20000)) << read_file(file);
  EXPECT_EQ(read_file(file), want);
  // 100 ms before each character and line end but the first, 600 before the second line:
  // 1000 ms, where either delay alone would take 600 at most.
  EXPECT_GE(typing.elapsed(), 850);
}

// Round trips measured while the tab's menu is open change what its title shows: the menu
// stays open for the user to choose, the title shows the last round trip once the menu is
// dismissed, and an entry chosen then still acts.
TEST_F(RemoteTabs, TheTabMenuStaysOpenWhileRoundTripsCome) {
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  const auto& engine = view.engine();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return state(view) == terminal::LifecycleState::Running && engine.latency(); }, 30000))
      << view.engine().lifecycle().reason << server_.log();
  const QString id = QStringLiteral("terminal-tab-1");
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_title(w, id) != nullptr; }, 5000));
  QPointer<shared::Menu> menu = open_tab_menu(shown_title(w, id));
  ASSERT_FALSE(menu.isNull());
  const auto opened_at = engine.latency();
  ASSERT_TRUE(QTest::qWaitFor([&] { return engine.latency() != opened_at; }, 30000));
  QApplication::sendPostedEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(menu.isNull()) << "the menu went with its title";
  EXPECT_TRUE(menu->isVisible());

  QTest::keyClick(menu, Qt::Key_Escape);
  const auto shown_round_trip = [&] {
    auto* title = shown_title(w, id);
    auto* label = title ? title->findChild<QLabel*>(QStringLiteral("terminal-latency-1")) : nullptr;
    return label ? label->text() : QString();
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return engine.latency() &&
               shown_round_trip() == QString::fromStdString(terminal::latency_text(engine.latency()->round_trip));
      },
      15000))
      << shown_round_trip().toStdString();

  menu = open_tab_menu(shown_title(w, id));
  ASSERT_FALSE(menu.isNull());
  auto* close = ui::find_element<QAction>(menu.data(), "tab-menu-close");
  ASSERT_NE(close, nullptr);
  close->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->terminal_panel(1) == nullptr; }, 10000));
}

// The analytics service as the program's analytics thread reaches it; the counts are read
// from the state file that thread keeps.
struct QuietService final : analytics::UsageClient {
  analytics::SendOutcome send_usage_event(std::string_view, std::string_view) override {
    return analytics::SendOutcome::Sent;
  }
};

// A drop of a file manager's URLs while rz waits: the local files go up by ZMODEM, a link to
// a file as the file it names; folders, links to folders, dangling links and URLs that name
// no local file stay behind. Only an upload that took the files counts.
TEST_F(RemoteTabs, FilesDroppedWhileRzWaitsAreUploaded) {
  testsupport::TempDir remote("korvane-zm-remote"), local("korvane-zm-local");
  const fs::path file = local.write("dropped.txt", "dropped on the tab\n");
  fs::create_directory(local.path() / "folder");
  analytics::testing::set_usage_client_override(std::make_shared<QuietService>());
  auto built = build_test_workspace(data_.path(), std::nullopt, false, {1000, 700});
  Workspace* w = built->workspace;
  ASSERT_TRUE(w->usage_events() && w->usage_events()->sending());
  const auto count_of = [&](const char* name) -> std::uint64_t {
    auto s = analytics::load_analytics_state(data_.path() / "analytics.json");
    if (!s.counting || !s.counting->counts.contains(name)) return 0;
    return s.counting->counts.at(name);
  };
  dispatch(w, app::ActionId::ConnectHost, host_);
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state(view) == terminal::LifecycleState::Running; }, 30000))
      << server_.log();
  ASSERT_TRUE(view.send_text_to_terminal("cd '" + remote.path().string() + "' && rz", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminal::testing::zmodem_upload_waits(view); }, 20000))
      << screen_text(view);

  // As a drag brings it: the view takes the drag, then the drop.
  const auto drop_urls = [&](const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
  };
  const auto url_of = [&](const char* name) {
    return QUrl::fromLocalFile(QString::fromStdString((local.path() / name).string()));
  };
  const auto warned = [&](const QString& text) {
    return QTest::qWaitFor(
        [&] {
          for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
            if (toast->notification().message == text) return true;
          return false;
        },
        5000);
  };
  // Only a folder and links to a folder and to nothing: nothing goes, and the window says why.
  const fs::path other = local.write("other.txt", "linked file\n");
  fs::create_directory_symlink(local.path() / "folder", local.path() / "folder-link");
  fs::create_symlink(other, local.path() / "file-link");
  fs::create_symlink(local.path() / "gone.txt", local.path() / "dangling");
  drop_urls({url_of("folder"), url_of("folder-link"), url_of("dangling")});
  EXPECT_TRUE(warned("ZMODEM uploads only files. Upload folders with SFTP."));
  EXPECT_TRUE(terminal::testing::zmodem_upload_waits(view));

  drop_urls({url_of("folder"), QUrl(QStringLiteral("https://example.invalid/dropped.txt")), url_of("dropped.txt"),
             url_of("file-link")});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return read_file(remote.path() / "dropped.txt") == "dropped on the tab\n"; }, 30000))
      << screen_text(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return read_file(remote.path() / "other.txt") == "linked file\n"; }, 30000))
      << screen_text(view);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view.engine().zmodem_busy(); }, 30000));
  EXPECT_FALSE(terminal::testing::zmodem_upload_waits(view));
  EXPECT_FALSE(fs::exists(remote.path() / "folder"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("zmodem_upload") == 1; }, 5000));

  // A receiver whose connection went while it waited takes nothing: the drop says why and
  // counts nothing.
  ASSERT_TRUE(view.send_text_to_terminal("rz", true, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminal::testing::zmodem_upload_waits(view); }, 20000))
      << screen_text(view);
  dispatch(w, app::ActionId::DisconnectTerminal, 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state(view) != terminal::LifecycleState::Running && !view.engine().zmodem_busy(); }, 30000))
      << int(state(view)) << " busy " << view.engine().zmodem_busy() << screen_text(view);
  drop_urls({url_of("dropped.txt")});
  EXPECT_TRUE(warned(QString::fromUtf8("The terminal isn\u2019t connected")));
  // A feature counted after the drop: once it shows, whatever the drop posted has too.
  count_usage(*w, analytics::UsageCounter::Find);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("find") == 1; }, 5000));
  EXPECT_EQ(count_of("zmodem_upload"), 1u);
  analytics::testing::set_usage_client_override(nullptr);
}

}  // namespace
}  // namespace korvane::workspace
