// The workspace's small reactions: the compose area's Enter, the recent-host row menu,
// and the hosts store's changes reaching the command-line server and the chrome.
// The terminal headers come before any Qt header (see workspace.cpp).
#include "terminal/qt/local_terminal_panel.h"
#include "workspace/shell/testing/test_workspace.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <mutex>

#include "analytics/model.h"
#include "analytics/sender.h"
#include "analytics/testing/usage_client_override.h"
#include "app/actions/action_binding.h"
#include "app/startup/instance_id.h"
#include "cli/cli_server.h"
#include "cli/frame.h"
#include "cli/instance_socket.h"
#include "hosts/data/store_ops.h"
#include "hosts/data/temporary_hosts.h"
#include "hosts/model/host_drafts.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "ui/keymap/action_dispatch.h"
#include "workspace/chrome/listeners.h"
#include "workspace/services/usage_events.h"
#include "workspace/shell/usage_count.h"
#include "cli/testing/cli_server_watch.h"

namespace korvane::workspace {

using settings::SidebarTool;
namespace {

TEST(WorkspaceListeners, EnterSendsTheComposeTextShiftEnterDoesNot) {
  QWidget view;
  int sends = 0;
  ui::on_action(&view, app::full_name(app::ActionId::SendCompose), [&](const ui::ActionValue&) { ++sends; });
  const struct {
    ComposeEnter enter;
    int sends;
  } cases[] = {{{false, false}, 1}, {{true, false}, 1}, {{false, true}, 0}, {{true, true}, 0}};
  for (const auto& c : cases) {
    sends = 0;
    on_compose_enter(&view, c.enter);
    EXPECT_EQ(sends, c.sends) << "ctrl " << c.enter.ctrl << " shift " << c.enter.shift;
  }
}

TEST(WorkspaceListeners, ARecentRowHasItsHostsMenuWhileTheHostIsThere) {
  host::HostStore store{hosts::HostData{}};
  hosts::Id saved = 0, temporary = 0, gone = 0;
  store.update([&](hosts::HostData& d) {
    saved = *hosts::add_host(d, hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt));
    gone = *hosts::add_host(d, hosts::new_host_draft("10.0.0.2", 22, "me", true, std::nullopt));
    hosts::HostInput input;
    input.address = "10.0.0.3";
    temporary = *hosts::add_temporary_host(d, input);
    hosts::delete_host(d, gone);
  });
  QWidget dispatcher;
  const auto menu_size = [&](RecentRow row) {
    QMenu menu;
    menu.addAction("passed in");
    recent_host_menu(row, menu, store, &dispatcher);
    return menu.actions().size();
  };
  EXPECT_GT(menu_size({saved}), 1);
  EXPECT_GT(menu_size({temporary}), 1) << "a temporary host that is still open";
  EXPECT_EQ(menu_size({gone}), 1) << "a deleted host: the menu as it came";
  EXPECT_EQ(menu_size({std::nullopt}), 1) << "no saved host";
}

// The companion's host list follows the hosts store: a host added, then renamed, is
// listed by its new name in the next reply.
TEST(WorkspaceListeners, AHostStoreChangeRefreshesTheCommandLineServer) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir data("korvane-listeners");
  auto server =
      cli::CliServer::start(startup::instance_pipe_name(data.path()), startup::instance_lock_path(data.path()), [] {});
  ASSERT_TRUE(server) << server.error().message;
  auto built = build_test_workspace(data.path());
  Workspace* w = built->workspace;
  w->make_services(ServiceStage::StartUpJoined, {server->get(), data.path()});
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.external_cli.enabled = true; });
  ASSERT_TRUE((*server)->serving());
  const auto listed = [&]() -> std::string {
    auto fd = cli::connect_instance_socket(cli::testing::socket_path(**server));
    if (!fd || !cli::write_cli_json_frame(fd->get(), R"({"version":2,"request":{"type":"list"}})")) return "no request";
    cli::FrameReader reader(fd->get());
    auto reply = reader.read_frame();
    if (!reply || !*reply) return "no reply";
    return std::string(reinterpret_cast<const char*>((*reply)->payload.data()), (*reply)->payload.size());
  };

  hosts::Id id = 0;
  w->hosts()->update([&](hosts::HostData& d) {
    auto draft = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
    draft.name = "old";
    id = *hosts::add_host(d, std::move(draft));
  });
  const std::string before = listed();
  EXPECT_NE(before.find(R"("old")"), std::string::npos) << before;
  w->hosts()->update([&](hosts::HostData& d) {
    auto input = hosts::new_host_draft("10.0.0.1", 22, "me", true, std::nullopt);
    input.name = "renamed";
    ASSERT_TRUE(hosts::save_host(d, id, std::move(input)));
  });
  const std::string after = listed();
  EXPECT_NE(after.find(R"("renamed")"), std::string::npos) << after;
  EXPECT_EQ(after.find(R"("old")"), std::string::npos) << after;
}

// The service as the analytics thread reaches it: the bodies it was given.
struct RecordingService final : analytics::UsageClient {
  std::mutex lock;
  std::vector<nlohmann::json> bodies;
  analytics::SendOutcome send_usage_event(std::string_view body, std::string_view) override {
    std::lock_guard hold(lock);
    bodies.push_back(nlohmann::json::parse(body));
    return analytics::SendOutcome::Sent;
  }
};

TEST(WorkspaceUsage, TheStartTheAutoStartedForwardsAndTheSettingsSwitches) {
  testsupport::TempDir data("korvane-usage-ws");
  auto service = std::make_shared<RecordingService>();
  analytics::testing::set_usage_client_override(service);
  auto built = build_test_workspace(data.path());
  Workspace* w = built->workspace;
  w->hosts()->update([&](hosts::HostData& d) {
    auto host = *hosts::add_host(d, hosts::new_host_draft("127.0.0.1", 22, "me", true, std::nullopt));
    for (auto kind : {hosts::ForwardKind::Local, hosts::ForwardKind::Remote, hosts::ForwardKind::Dynamic}) {
      hosts::ForwardDraft draft;
      draft.host_id = host;
      draft.kind = kind;
      draft.bind_host = "127.0.0.1";
      draft.bind_port = static_cast<std::uint16_t>(9000 + static_cast<int>(kind));
      if (kind != hosts::ForwardKind::Dynamic) draft.target = hosts::ForwardTarget{"127.0.0.1", 80};
      draft.auto_start = kind != hosts::ForwardKind::Remote;
      ASSERT_TRUE(hosts::add_forward(d, draft));
    }
  });
  // The row made again, now that the forwards are there.
  w->make_services(ServiceStage::StartUpJoined, {nullptr, data.path()});
  UsageEvents* const usage = w->usage_events();
  ASSERT_TRUE(usage && usage->sending());
  const auto state = [&] { return analytics::load_analytics_state(data.path() / "analytics.json"); };
  const auto count_of = [&](const char* name) -> std::uint64_t {
    auto s = state();
    if (!s.counting || !s.counting->counts.contains(name)) return 0;
    return s.counting->counts.at(name);
  };
  ASSERT_EQ(w->hosts()->data().forwards.size(), 3u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("forward_dynamic") == 1; }, 5000))
      << analytics::analytics_state_text(state());
  EXPECT_EQ(count_of("forward_local"), 1u);
  EXPECT_EQ(count_of("forward_remote"), 0u) << "not started by itself";
  {
    std::lock_guard hold(service->lock);
    ASSERT_FALSE(service->bodies.empty());
    EXPECT_EQ(service->bodies[0][0]["eventName"], "app_installed");
    // The build started the usage before the forwards were added; the start made here
    // again tells the forwards.
    std::vector<std::string> forwards;
    for (const auto& body : service->bodies)
      for (const auto& event : body)
        if (event["eventName"] == "app_started") forwards.push_back(event["props"]["forwards"]);
    EXPECT_EQ(forwards, (std::vector<std::string>{"0", "1-5"}));
    // Nothing of the hosts themselves goes out.
    for (const auto& body : service->bodies) EXPECT_EQ(body.dump().find("127.0.0.1"), std::string::npos);
  }

  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.terminal_highlight.enabled = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("highlight_on") == 1; }, 5000));
  // Turning a tool on counts; turning it off again does not.
  w->open_local_terminal_tab(w->start_local_shell());
  w->chrome().toggle_tool(SidebarTool::Snippets);
  w->chrome().toggle_tool(SidebarTool::Snippets);
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("tool_snippets") == 1; }, 5000));
  // Files chosen in a terminal's ZMODEM chooser count as one upload.
  auto& view = w->local_terminal_panel(w->terminals().local_keys().back())->view();
  testsupport::TempDir zmodem("korvane-zmodem");
  const auto sent = zmodem.write("sent.txt", "z\n");
  std::filesystem::create_directory(zmodem.path() / "in");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return view.engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
  ASSERT_TRUE(view.send_text_to_terminal("cd '" + (zmodem.path() / "in").string() + "' && rz", true, false));
  QFileDialog* chooser = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        chooser = view.findChild<QFileDialog*>("terminal-zmodem-chooser");
        return chooser && chooser->isVisible();
      },
      20000));
  Q_EMIT chooser->filesSelected({QString::fromStdString(sent.string())});
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("zmodem_upload") == 1; }, 5000));
  EXPECT_EQ(count_of("zmodem_download"), 0u);
  // Files dropped on a waiting receiver count once too.
  const auto dropped = zmodem.write("dropped.txt", "d\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::filesystem::exists(zmodem.path() / "in" / "sent.txt") && !view.engine().zmodem_busy(); },
      20000));
  ASSERT_TRUE(view.send_text_to_terminal("rz", true, false));
  // The receiver waits again: its chooser is open (the first one may linger, hidden).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* open : view.findChildren<QFileDialog*>("terminal-zmodem-chooser"))
          if (open->isVisible()) return true;
        return false;
      },
      20000));
  view.handle_dropped_paths({dropped.string()});
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(zmodem.path() / "in" / "dropped.txt"); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("zmodem_upload") == 2; }, 5000));
  // A local terminal kept in Projects counts.
  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::NewSavedTerminal, app::OptionalRecordId{})));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("project_terminal") == 1; }, 5000));
  // Off: what waited is thrown away, and a switch made meanwhile is never counted.
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.analytics.enabled = false; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state().counting; }, 5000));
  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.terminal_highlight.enabled = false; });
  EXPECT_FALSE(usage->sending());
  count_usage(*w, analytics::UsageCounter::NoticeBell);
  QTest::qWait(200);  // a while in which counting, were it started again, would show
  EXPECT_FALSE(state().counting);
  // The recording service stays in place: it keeps the rest of the program on the machine.
}

// A local terminal counts when the user opens one and when a folder handed to the program
// opens one; a find bar opened in it counts once, a snippet run in it counts, and each
// request the companion serves counts as its kind.
TEST(WorkspaceUsage, LocalTerminalsFindSnippetsAndTheCompanionCount) {
  testsupport::TempDir runtime("korvane-runtime");
  testsupport::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  testsupport::TempDir data("korvane-usage-local");
  auto server =
      cli::CliServer::start(startup::instance_pipe_name(data.path()), startup::instance_lock_path(data.path()), [] {});
  ASSERT_TRUE(server) << server.error().message;
  analytics::testing::set_usage_client_override(std::make_shared<RecordingService>());
  auto built = build_test_workspace(data.path());
  Workspace* w = built->workspace;
  w->make_services(ServiceStage::StartUpJoined, {server->get(), data.path()});
  ASSERT_TRUE(w->usage_events() && w->usage_events()->sending());
  const auto count_of = [&](const char* name) -> std::uint64_t {
    auto s = analytics::load_analytics_state(data.path() / "analytics.json");
    if (!s.counting || !s.counting->counts.contains(name)) return 0;
    return s.counting->counts.at(name);
  };

  ui::dispatch_action(w, ui::ActionValue(app::make_action(app::ActionId::NewLocalTerminal)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("local_terminal") == 1; }, 5000));
  testsupport::TempDir folder("korvane-folder");
  w->open_folder_terminals({folder.path()});
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("local_terminal") == 2; }, 5000));
  EXPECT_EQ(count_of("ssh"), 0u);

  auto& view = w->local_terminal_panel(w->terminals().local_keys().back())->view();
  ui::dispatch_action(&view, ui::ActionValue(app::make_action(app::ActionId::FindInTerminal)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("find") == 1; }, 5000));
  ui::dispatch_action(&view, ui::ActionValue(app::make_action(app::ActionId::FindInTerminal)));
  // The command goes to the terminal in front once its shell runs.
  const auto front = w->dock_tabs().followed_terminal();
  ASSERT_TRUE(front);
  auto* shell = w->dock_tabs().terminals().view(*front);
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shell->engine().lifecycle().state == terminal::LifecycleState::Running; }, 10000));
  ui::dispatch_action(
      w, ui::ActionValue(app::make_action(app::ActionId::EnterCommand, app::CommandToEnter{"true", true})));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("command_snippet") == 1; }, 5000));
  EXPECT_EQ(count_of("find"), 1u) << "the bar was open already";
  EXPECT_EQ(count_of("command_history"), 0u);

  settings::update_settings(*w->settings(), [](settings::AppSettings& s) { s.external_cli.enabled = true; });
  ASSERT_TRUE((*server)->serving());
  std::vector<cli::UniqueFd> clients;  // open until the replies are written
  for (const char* request : {R"({"version":2,"request":{"type":"list"}})",
                              R"({"version":2,"request":{"type":"list_credentials","query":"k"}})",
                              R"({"version":2,"request":{"type":"activate"}})"}) {
    auto fd = cli::connect_instance_socket(cli::testing::socket_path(**server));
    ASSERT_TRUE(fd) << fd.error().message;
    ASSERT_TRUE(cli::write_cli_json_frame(fd->get(), request));
    clients.push_back(std::move(*fd));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_of("cli_hosts") == 1 && count_of("cli_credentials") == 1; }, 10000));
  EXPECT_EQ(count_of("cli_exec"), 0u);
}

}  // namespace
}  // namespace korvane::workspace
