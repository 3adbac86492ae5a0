// The workspace build on real files: a database it cannot use is left as it is and said
// so; a fresh folder gets a local shell; a saved host opens as an SSH tab on loopback.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "terminal/qt/terminal_panel.h"
#include "workspace/assembly/program_wiring.h"
#include "workspace/shell/testing/test_workspace.h"
#include "workspace/shell/workspace_build.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <fstream>

#include "app/actions/action.h"
#include "app/startup/data_dir.h"
#include "base/atomic_file.h"
#include "base/unique_fd.h"
#include "hosts/data/startup.h"
#include "hosts/data/store_ops.h"
#include "host/host_form.h"
#include "host/host_panel.h"
#include "host/host_tree_model.h"
#include "hosts/model/host_drafts.h"
#include "settings/sidebar_tool.h"
#include "shared/dialog.h"
#include "shared/input.h"
#include "i18n/i18n.h"
#include "shared/notifications.h"
#include "testsupport/ports.h"
#include "testsupport/process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/sshd.h"
#include "testsupport/temp_dir.h"
#include "terminal/session_threads.h"
#include "ui/after_first_paint.h"
#include "ui/element_id.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/sidebar.h"
#include "workspace/chrome/title_bar.h"
#include "workspace/chrome/tool_sidebar.h"
#include "workspace/dock/dock_area.h"
#include "workspace/bindings/assistant_binding.h"
#include "workspace/services/usage_events.h"
#include "workspace/tabs/open_terminals.h"
#include "workspace/shell/testing/quick_shell_sshd.h"
#include "workspace/shell/workspace.h"
#include "host/testing/host_panel_rows.h"
#include "shared/testing/notices.h"
#include "workspace/shell/testing/workspace_watch.h"
#include "workspace/chrome/testing/window_chrome_watch.h"
#include "workspace/chrome/testing/title_bar_watch.h"

namespace korvane::workspace {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A plain shell rather than the user's own, whose start-up files may be slow; the blanks
// around it are trimmed away.
std::unique_ptr<TestWorkspace> build_in(const fs::path& data, bool local_shell = true) {
  std::optional<std::string> settings;
  if (!fs::exists(data / "settings.json"))
    settings = R"({"local_terminal": {"shell": "  /bin/sh  ", "keep_output": true}})";
  return build_test_workspace(data, settings, local_shell);
}

// The notices of the hosts data; a machine without a keyring adds its own notice.
std::vector<QString> notices(QWidget& window) {
  std::vector<QString> out;
  for (auto* toast : shared::testing::toasts(shared::notification_area(&window)))
    if (toast->notification().id == std::optional<std::string>("database-unavailable"))
      out.push_back(toast->notification().message);
  return out;
}

std::string text_of(terminal::TerminalView& view) {
  return screen_text(view);
}

// A prompt on a running tab. The screen is read live, ahead of the pump, and input typed
// before the pump has seen the session start is dropped.
bool prompt_shown(terminal::TerminalView& view) {
  return QTest::qWaitFor(
      [&] {
        return view.engine().lifecycle().state == terminal::LifecycleState::Running &&
               (text_of(view).find("# ") != std::string::npos || text_of(view).find("$ ") != std::string::npos);
      },
      150000);
}

TEST(WorkspaceBuild, TheDatabaseNoticeCarriesTheErrorText) {
  i18n::set_locale("en");
  EXPECT_EQ(database_unavailable_text(hosts::StartupProblem{std::nullopt, "disk I/O error"}).toStdString(),
            "Couldn\u2019t open the local database, so changes last only until Korvane quits: disk I/O error");
}

TEST(WorkspaceBuild, ADatabaseItCannotUseIsLeftAloneAndSaidSo) {
  i18n::set_locale("en");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string expected_error;
  };
  const Case cases[] = {
      {"newer",
       [](const fs::path& db) {
         auto r = testsupport::run({"sqlite3", db.string(), "CREATE TABLE t(x); PRAGMA user_version = 99;"}, 10s);
         ASSERT_EQ(r.exit_code, 0) << r.output;
       },
       "The database is from a newer version of Korvane (schema version 99; this version supports up to 35). "
       "Install the latest version."},
      {"garbage", [](const fs::path& db) { std::ofstream(db, std::ios::binary) << std::string(4096, '\x5a'); }, ""},
  };
  for (const auto& c : cases) {
    testsupport::TempDir data("korvane-build");
    const fs::path db = data.path() / "korvane.db";
    c.make(db);
    const auto before = base::read_file(db);
    ASSERT_TRUE(before) << c.name;
    auto built = build_in(data.path(), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices(built->window).empty(); }, 3000)) << c.name;
    const std::string notice = notices(built->window).front().toStdString();
    EXPECT_TRUE(notice.starts_with("Couldn’t open the local database, so changes last only until Korvane quits: "))
        << notice;
    if (!c.expected_error.empty()) {
      EXPECT_TRUE(notice.ends_with(c.expected_error)) << notice;
    }
    EXPECT_FALSE(built->workspace->hosts()->data().db) << "the run is on the in-memory store";
    // Nothing is kept beside it either: no conversations, and no assistant to offer.
    EXPECT_FALSE(assistant_of(*built->workspace)) << c.name;
    EXPECT_FALSE(built->workspace->chrome().tool_sidebar()->offers(settings::SidebarTool::Assistant)) << c.name;
    EXPECT_FALSE(fs::exists(data.path() / "assistant.db")) << c.name;
    // Usage keeps its own queue in the folder, so it is still counted.
    EXPECT_TRUE(built->workspace->usage_events()) << c.name;
    built.reset();
    EXPECT_EQ(base::read_file(db).value_or("<unreadable>"), *before) << c.name << ": the file is untouched";
    for (const char* side : {"korvane.db-wal", "korvane.db-journal"})
      EXPECT_FALSE(fs::exists(data.path() / side) && fs::file_size(data.path() / side) > 0) << c.name << side;
  }
}

TEST(WorkspaceBuild, AFreshFolderOpensALocalShellAndKeepsNoSubfolders) {
  i18n::set_locale("en");
  testsupport::TempDir root("korvane-build");
  const fs::path data = root.path() / "fresh";
  ::setenv("PS1", "$ ", 1);
  auto built = build_in(data);
  EXPECT_TRUE(fs::is_regular_file(data / "korvane.db"));
  EXPECT_FALSE(fs::exists(data / "keys"));
  EXPECT_FALSE(fs::exists(data / "terminal-output"));
  EXPECT_TRUE(notices(built->window).empty());
  // The explorer's transport and the tester share the terminals' known hosts; the resume
  // folders are named, not made.
  const auto& services = built->workspace->services();
  ASSERT_TRUE(services.tester && services.sftp && services.local_files);
  EXPECT_EQ(services.sftp->context.known_hosts_path, data / "known_hosts");
  EXPECT_EQ(services.sftp->upload_resume_folder, data / "upload-resume");
  EXPECT_EQ(services.sftp->download_resume_folder, data / "download-resume");
  EXPECT_FALSE(fs::exists(data / "upload-resume"));
  EXPECT_FALSE(services.tester->check_serial_port((data / "no-such-port").string(), {}).has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return built->workspace->local_terminal_panel(1) != nullptr; }, 3000));
  auto& view = built->workspace->local_terminal_panel(1)->view();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
  ASSERT_TRUE(view.send_text_to_terminal("echo local-$((40+2))", true, false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("local-42") != std::string::npos; }, 10000))
      << text_of(view);

  // New Terminal opens a second shell as the active tab.
  ui::dispatch_action(built->workspace, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
  ASSERT_NE(built->workspace->local_terminal_panel(2), nullptr);
  EXPECT_EQ(built->workspace->dock()->groups().front()->currentWidget(), built->workspace->local_terminal_panel(2));
  // Closing it through its action takes the tab away.
  ui::dispatch_action(built->workspace,
                      ui::ActionValue(app::make_action(app::ActionId::CloseLocalTerminal, app::RecordId{2})));
  EXPECT_EQ(built->workspace->local_terminal_panel(2), nullptr);
  EXPECT_EQ(built->workspace->dock()->panels().size(), 1u);
}

// As the program starts: the hosts load on their own thread while the window is set up,
// and a workspace built into a window that is already up has its hosts in its first frame:
// the tree is never an empty stand-in filled a frame later. The search filters at once;
// its clear button comes after the frame.
TEST(WorkspaceBuild, AShownWindowHasItsHostsInItsFirstFrame) {
  i18n::set_locale("en");
  testsupport::TempDir root("korvane-build");
  const fs::path data = root.path() / "data";
  {
    auto started = hosts::start_host_data(data);
    ASSERT_FALSE(started.problem);
    for (const char* name : {"alpha", "beta", "alphorn"}) {
      auto draft = hosts::new_host_draft("127.0.0.1", 22, "root", true, std::nullopt);
      draft.name = name;
      ASSERT_TRUE(hosts::add_host(started.data, std::move(draft)));
    }
    ASSERT_TRUE(started.data.events.empty());
  }
  std::ofstream(data / "settings.json") << R"({"local_terminal": {"shell": "/bin/sh"}})";
  testsupport::ScopedEnv env("KORVANE_DATA_DIR", data.string());
  hosts::preload_host_data(data);
  auto loaded = startup::load_startup_settings();
  QWidget window;
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  BuildInputs inputs{data, loaded.store, nullptr, loaded.problem, {}, false};
  Workspace* workspace = build_workspace(std::move(inputs), program_wiring(), &window);
  host::HostPanel* panel = workspace->host_panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(workspace->hosts()->data().hosts.size(), 3u) << "the preloaded data is the store's";
  EXPECT_EQ(host::testing::model(*panel)->rowCount(), 3) << "filled before any event: before the frame";
  // The tree's first paint finds its rows laid out; its scroll bar has its range already.
  int rows_at_first_paint = -1;
  ui::after_first_paint(&window, [&] { rows_at_first_paint = host::testing::model(*panel)->rowCount(); });
  workspace->resize(900, 600);
  workspace->show();
  QTest::keyClicks(host::testing::search(*panel), "alph");
  std::vector<std::string> names;
  for (const auto& row : host::testing::host_rows(*panel))
    if (const hosts::Host* host = workspace->hosts()->find_host(row.node.id)) names.push_back(host->name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "alphorn"})) << "typed before the frame, filtered at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return host::testing::search(*panel)->isClearButtonEnabled(); }, 10000));
  EXPECT_EQ(rows_at_first_paint, 2);
  delete workspace;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  terminal::wait_for_session_threads(std::chrono::seconds(10));
}

// A loopback sshd with a plain shell that lets the user in with the key in a home of its
// own (no agent), its host key already known in the data folder.
struct KeyLogin {
  testsupport::SshdServer server{quick_shell()};
  testsupport::TempDir data{"korvane-build"};
  testsupport::TempDir home{"korvane-home"};
  KeyLogin() {
    fs::create_directories(home.path() / ".ssh");
    fs::copy_file(server.client_key(), home.path() / ".ssh" / "id_ed25519");
    fs::permissions(home.path() / ".ssh" / "id_ed25519", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(data.path() / "known_hosts") << "[127.0.0.1]:" << server.port() << " " << server.host_public_key();
  }
};

TEST(WorkspaceBuild, ASavedHostOpensAsAnSshTab) {
  i18n::set_locale("en");
  KeyLogin login;
  auto& server = login.server;
  auto& data = login.data;
  auto& home = login.home;
  hosts::Id id = 0;
  {
    auto started = hosts::start_host_data(data.path());
    ASSERT_FALSE(started.problem);
    auto draft = hosts::new_host_draft("127.0.0.1", server.port(), server.user(), true, std::nullopt);
    draft.name = "loopback";
    auto added = hosts::add_host(started.data, std::move(draft));
    ASSERT_TRUE(added);
    for (const auto& e : started.data.events)
      if (auto* n = std::get_if<hosts::NotSavedNotice>(&e)) ADD_FAILURE() << n->error;
    id = *added;
  }
  testsupport::ScopedEnv no_agent("SSH_AUTH_SOCK", (data.path() / "no-agent").string());
  testsupport::ScopedEnv env_home("HOME", home.path().string());
  auto built = build_in(data.path(), false);
  ASSERT_EQ(built->workspace->hosts()->data().hosts.size(), 1u);
  ui::dispatch_action(
      built->workspace,
      ui::ActionValue(app::make_action(app::ActionId::ConnectHost, app::RecordId{static_cast<std::uint64_t>(id)})));
  auto* panel = built->workspace->terminal_panel(1);
  ASSERT_NE(panel, nullptr);
  auto& view = panel->view();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 30000))
      << text_of(view) << server.log();
  // sshd runs even a forced command through the user's login shell, whose start-up files
  // may take long on a developer's machine.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text_of(view).find("# ") != std::string::npos || text_of(view).find("$ ") != std::string::npos; },
      150000))
      << text_of(view);
  view.engine().write_input(std::string("echo remote-$((40+2))\r"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("remote-42") != std::string::npos; }, 20000))
      << text_of(view) << int(view.engine().lifecycle().state) << server.log();
  // An unknown host opens nothing.
  ui::dispatch_action(built->workspace,
                      ui::ActionValue(app::make_action(app::ActionId::ConnectHost, app::RecordId{999})));
  EXPECT_EQ(built->workspace->dock()->panels().size(), 1u);
}

// Sends a line through the port and waits for it to come back.
bool echoes(std::uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  if (::send(fd.get(), "ping", 4, MSG_NOSIGNAL) != 4) return false;
  std::string got;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (got.size() < 4 && std::chrono::steady_clock::now() < end) {
    pollfd p{fd.get(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got == "ping";
}

// A forward marked to start runs when the window opens; an edit of its name leaves it
// alone, one of its port restarts it there; the actions stop and start it, and a
// deletion stops it without a failure. The title bar counts it meanwhile.
TEST(WorkspaceBuild, AnAutoStartForwardRunsAtLaunchAndFollowsItsEdits) {
  i18n::set_locale("en");
  KeyLogin login;
  const std::uint16_t echo_port = testsupport::free_loopback_port();
  testsupport::ChildProcess echo(
      {"socat", "TCP-LISTEN:" + std::to_string(echo_port) + ",bind=127.0.0.1,reuseaddr,fork", "EXEC:cat"});
  ASSERT_TRUE(testsupport::wait_for_port(echo_port));
  const std::uint16_t first = testsupport::free_loopback_port();
  hosts::Id forward_id = 0;
  {
    auto started = hosts::start_host_data(login.data.path());
    ASSERT_FALSE(started.problem);
    // Named, as the host form names every host: the database refuses a nameless one.
    auto host_draft = hosts::new_host_draft("127.0.0.1", login.server.port(), login.server.user(), true, std::nullopt);
    host_draft.name = "loopback";
    auto host = hosts::add_host(started.data, std::move(host_draft));
    ASSERT_TRUE(host);
    hosts::ForwardDraft draft;
    draft.host_id = *host;
    draft.bind_host = "127.0.0.1";
    draft.bind_port = first;
    draft.target = hosts::ForwardTarget{"127.0.0.1", echo_port};
    draft.auto_start = true;
    auto added = hosts::add_forward(started.data, draft);
    ASSERT_TRUE(added);
    forward_id = *added;
    for (const auto& e : started.data.events)
      if (auto* n = std::get_if<hosts::NotSavedNotice>(&e)) ADD_FAILURE() << n->error;
  }
  testsupport::ScopedEnv no_agent("SSH_AUTH_SOCK", (login.data.path() / "no-agent").string());
  testsupport::ScopedEnv env_home("HOME", login.home.path().string());
  auto built = build_in(login.data.path(), false);
  Workspace& w = *built->workspace;
  ASSERT_NE(w.forwards(), nullptr);
  auto& forwards = *w.forwards();
  auto running_as = [&](std::uint64_t generation) {
    return QTest::qWaitFor(
        [&] {
          return std::holds_alternative<forward::status::Running>(forwards.status(forward_id)) &&
                 forwards.live_generation(forward_id) == generation;
        },
        30000);
  };
  ASSERT_TRUE(running_as(1)) << forward::status_text(forwards.status(forward_id)) << login.server.log();
  EXPECT_TRUE(echoes(first));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return testing::state(*testing::title_bar(w.chrome())).running_forwards == 1; }, 5000));
  EXPECT_TRUE(w.forward_running(forward_id));

  auto edit = [&](auto change) {
    auto draft = hosts::forward_input(w.hosts()->data().forwards.front());
    change(draft);
    ASSERT_TRUE(w.hosts()->update([&](hosts::HostData& d) { return hosts::update_forward(d, forward_id, draft); }));
  };
  edit([](hosts::ForwardDraft& d) { d.name = "echo"; });
  QTest::qWait(300);  // a while in which a restart, were one made, would show
  EXPECT_EQ(forwards.live_generation(forward_id), 1u) << "a new name restarts nothing";
  const std::uint16_t second = testsupport::free_loopback_port();
  edit([&](hosts::ForwardDraft& d) { d.bind_port = second; });
  ASSERT_TRUE(running_as(2)) << forward::status_text(forwards.status(forward_id));
  EXPECT_TRUE(echoes(second));
  EXPECT_FALSE(echoes(first));

  const auto record = app::RecordId{static_cast<std::uint64_t>(forward_id)};
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::StopForward, record)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return forwards.active_count() == 0 && !w.forward_running(forward_id); }, 5000));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return testing::state(*testing::title_bar(w.chrome())).running_forwards == 0; }, 5000));
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::StartForward, record)));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::holds_alternative<forward::status::Running>(forwards.status(forward_id)); }, 30000));

  w.hosts()->update([&](hosts::HostData& d) { (void)hosts::delete_forward(d, forward_id); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return forwards.active_count() == 0; }, 5000));
  QTest::qWait(300);  // a while in which a restart of the deleted forward would show
  EXPECT_EQ(forwards.status(forward_id), forward::ForwardStatus(forward::status::Stopped{}));
  EXPECT_FALSE(echoes(second));
}

// New port forward asks for an SSH host first; with one it opens the dialog, whose save
// lists the forward on the page; Edit opens the same dialog on it.
TEST(WorkspaceBuild, NewForwardNeedsAnSshHostAndItsDialogFillsThePage) {
  i18n::set_locale("en");
  testsupport::TempDir data("korvane-build");
  auto built = build_in(data.path(), false);
  Workspace& w = *built->workspace;
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::NewForward)));
  auto warned = [&] {
    for (auto* toast : shared::testing::toasts(shared::notification_area(&built->window)))
      if (toast->notification().message == i18n::localize("workspace.forward.needs_host")) return true;
    return false;
  };
  EXPECT_TRUE(warned());
  EXPECT_EQ(w.window()->findChild<shared::Dialog*>("forward-dialog"), nullptr);

  w.hosts()->update([](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("127.0.0.1", 22, "me", true, std::nullopt);
    draft.name = "loopback";
    (void)hosts::add_host(d, draft);
  });
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::NewForward)));
  auto* dialog = w.window()->findChild<shared::Dialog*>("forward-dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->findChild<QComboBox*>("forward-host")->setCurrentIndex(0);
  dialog->findChild<QLineEdit*>("forward-bind-port")->setText("1080");
  dialog->findChild<QWidget*>("dynamic")->setFocus();
  QTest::keyClick(dialog->findChild<QWidget*>("dynamic"), Qt::Key_Space);
  QPointer<shared::Dialog> guard(dialog);
  dialog->confirm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
  ASSERT_EQ(w.hosts()->data().forwards.size(), 1u);
  EXPECT_EQ(w.hosts()->data().forwards.front().kind, hosts::ForwardKind::Dynamic);
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::ToggleForwardList)));
  auto* list = w.chrome().sidebar()->findChild<QAbstractItemView*>("forward-list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "SOCKS 1080");

  const auto id = static_cast<std::uint64_t>(w.hosts()->data().forwards.front().id);
  ui::dispatch_action(&w, ui::ActionValue(app::make_action(app::ActionId::EditForward, app::RecordId{id})));
  dialog = w.window()->findChild<shared::Dialog*>("forward-dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Edit port forward");
  dialog->cancel();
}

// Open tabs, quit, start again: the SSH tab and the open saved terminals are back in their
// order, with the one in front in front again; a plain shell and a deleted host are not.
TEST(WorkspaceBuild, TheTabsOfTheLastRunAreBackAfterARestart) {
  i18n::set_locale("en");
  ::setenv("PS1", "$ ", 1);
  KeyLogin login;
  testsupport::ScopedEnv no_agent("SSH_AUTH_SOCK", (login.data.path() / "no-agent").string());
  testsupport::ScopedEnv env_home("HOME", login.home.path().string());
  hosts::Id host = 0, first = 0, second = 0;
  {
    auto built = build_in(login.data.path(), false);
    Workspace* w = built->workspace;
    w->hosts()->update([&](hosts::HostData& d) {
      auto draft = hosts::new_host_draft("127.0.0.1", login.server.port(), login.server.user(), true, std::nullopt);
      draft.name = "loopback";
      host = *hosts::add_host(d, std::move(draft));
      first = hosts::add_saved_terminal(d, hosts::SavedTerminal{.name = "first"});
      second = hosts::add_saved_terminal(d, hosts::SavedTerminal{.name = "second"});
    });
    const auto run = [&](app::ActionId id, std::uint64_t record) {
      ui::dispatch_action(w, ui::ActionValue(app::make_action(id, app::RecordId{record})));
    };
    run(app::ActionId::OpenSavedTerminal, static_cast<std::uint64_t>(first));
    run(app::ActionId::ConnectHost, static_cast<std::uint64_t>(host));
    ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
    run(app::ActionId::OpenSavedTerminal, static_cast<std::uint64_t>(second));
    ASSERT_EQ(w->dock()->panels().size(), 4u);
    // The first saved terminal is the last one in front.
    w->dock_tabs().activate({app::TabKind::LocalTerminal, 1});
    w->dock_tabs().activate({app::TabKind::RemoteTerminal, 1});
    ASSERT_TRUE(prompt_shown(w->terminal_panel(1)->view())) << text_of(w->terminal_panel(1)->view());
  }
  // The host was open once more, in a tab of a host deleted since: that one stays shut.
  ASSERT_TRUE(write_open_terminals(login.data.path() / kOpenTerminalsFile, {{999, host}}));

  auto built = build_in(login.data.path(), false);
  Workspace* w = built->workspace;
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->dock()->panels().size() == 3u; }, 5000)) << w->dock()->panels().size();
  QTest::qWait(100);  // a while in which a plain shell, were one opened, would come
  EXPECT_EQ(w->dock()->panels().size(), 3u) << "no plain shell: the centre was not empty";
  ASSERT_NE(w->terminal_panel(1), nullptr);
  EXPECT_EQ(w->terminal_panel(1)->host().id, static_cast<std::uint64_t>(host));
  EXPECT_EQ(w->saved_terminals().saved_of_tab(1), first);
  EXPECT_EQ(w->saved_terminals().saved_of_tab(2), second);
  const std::vector<QWidget*> order{w->terminal_panel(1), w->local_terminal_panel(1), w->local_terminal_panel(2)};
  EXPECT_EQ(w->dock()->panels(), order) << "remote tabs first, then the saved terminals in their order";
  EXPECT_EQ(testing::restored_active_local(*w), 1u);
  EXPECT_EQ(w->dock()->groups().front()->currentWidget(), w->local_terminal_panel(1));
  EXPECT_TRUE(w->host_panel()->isAncestorOf(built->window.focusWidget())) << "the open hosts panel keeps the keyboard";
  EXPECT_EQ(w->hosts()->data().terminal_tabs, (std::vector<hosts::SavedTerminalTab>{{first, true}, {second, false}}));
  // The reopened SSH tab works.
  auto& view = w->terminal_panel(1)->view();
  ASSERT_TRUE(prompt_shown(view)) << text_of(view) << login.server.log();
  view.engine().write_input(std::string("echo again-$((40+2))\r"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("again-42") != std::string::npos; }, 20000))
      << text_of(view);

  // Closing a tab closes it for the next run too.
  w->close_local_terminal(2);
  w->close_terminal(1);
  built.reset();
  EXPECT_TRUE(load_open_terminals(login.data.path() / kOpenTerminalsFile).hosts.empty());
  auto started = hosts::start_host_data(login.data.path());
  EXPECT_EQ(started.data.terminal_tabs, (std::vector<hosts::SavedTerminalTab>{{first, true}}));
}

// Quick connect through its window: a working terminal tab on a host of this run only.
TEST(WorkspaceBuild, QuickConnectOpensAWorkingTabAndSavesNothing) {
  i18n::set_locale("en");
  KeyLogin login;
  auto& server = login.server;
  auto& data = login.data;
  auto& home = login.home;
  testsupport::ScopedEnv no_agent("SSH_AUTH_SOCK", (data.path() / "no-agent").string());
  testsupport::ScopedEnv env_home("HOME", home.path().string());
  auto built = build_in(data.path(), false);
  ui::dispatch_action(built->workspace, ui::ActionValue(app::make_action(app::ActionId::NewTemporaryConnection)));
  auto* dialog = built->window.findChild<shared::Dialog*>("host-dialog");
  ASSERT_TRUE(dialog && dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Quick connect");
  auto* form = dialog->findChild<host::HostForm*>("host-form");
  form->address->setText("127.0.0.1");
  form->port->setText(QString::number(server.port()));
  form->username->setText(QString::fromStdString(server.user()));
  form->select_auth(2);
  QTest::mouseClick(dialog->findChild<QPushButton*>("commit"), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  auto* panel = built->workspace->terminal_panel(1);
  ASSERT_NE(panel, nullptr);
  auto& view = panel->view();
  ASSERT_TRUE(prompt_shown(view)) << text_of(view) << server.log();
  view.engine().write_input(std::string("echo quick-$((40+2))\r"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return text_of(view).find("quick-42") != std::string::npos; }, 20000))
      << text_of(view);
  EXPECT_TRUE(built->workspace->hosts()->data().hosts.empty());
  EXPECT_EQ(built->workspace->hosts()->data().temporary_hosts.size(), 1u);
  built.reset();
  EXPECT_TRUE(hosts::start_host_data(data.path()).data.hosts.empty());
}

TEST(WorkspaceBuild, TheBootstrapStartsTheUsageSenderOnlyForAUsableKeyAndSendsOnlyWhenAllowed) {
  struct Case {
    const char* analytics;
    bool sender;
    bool sending;
  };
  const Case cases[] = {
      {R"({"enabled": true})", true, true},
      {R"({"enabled": false})", true, false},
      {R"({"enabled": true, "app_key": "not a key"})", false, false},
  };
  for (const auto& c : cases) {
    testsupport::TempDir data("korvane-usage");
    const std::string settings =
        std::string(R"({"local_terminal": {"shell": "/bin/sh"}, "analytics": )") + c.analytics + "}";
    auto built = build_test_workspace(data.path(), settings);
    const UsageEvents* usage = built->workspace->usage_events();
    EXPECT_EQ(usage != nullptr, c.sender) << c.analytics;
    EXPECT_EQ(usage && usage->sending(), c.sending) << c.analytics;
  }
}

}  // namespace
}  // namespace korvane::workspace
